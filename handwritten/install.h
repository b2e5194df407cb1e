#pragma once
// Publishing the resolver's tables for the run: the game rows and code ranges,
// the BIOS rows and kernel body list go to the dispatcher and stay alive until
// the next install. Also the switches' options and the persisted refusal list
// (the names the verifier refused in earlier runs).
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "handwritten/resolver.h"

// The running machine's images: the text reference the guard registered (the
// game executable) and the BIOS image loaded into the memory map.
HwImages hw_machine_images();

// Options from PSX_HANDWRITTEN and PSX_HANDWRITTEN_REFUSE, with the names of
// the persisted refusal list (an empty path: none).
HwResolveOptions hw_options_from_switches(const std::filesystem::path& refused_list);

// Resolves and installs: the dispatcher runs the accepted functions from now on.
// `image_refusals` names further functions to refuse, each with the reason the
// refusal report gives (the verdicts kept for an image whose digests the build
// does not know).
const HwTables& hw_install(const std::vector<const HwFunction*>& functions, const HwImages& images,
                           const HwResolveOptions& options,
                           const std::map<std::string, std::string>& image_refusals = {});
// What the last install published (null before one), and the functions it saw.
const HwTables* hw_installed();
const std::vector<const HwFunction*>& hw_installed_functions();
// Takes the rows out of the dispatcher again (tests and tools).
void hw_uninstall();

// The persisted refusal list: one name at the start of each line, a tab and
// the reason after it. Lines starting with '#' are comments.
std::set<std::string> hw_read_refused_list(const std::filesystem::path& path);
// Adds a name with its reason (written whole, replacing the file atomically).
bool hw_add_to_refused_list(const std::filesystem::path& path, const std::string& name, const std::string& reason);
