#pragma once
// Pieces of manifests for the reader's tests, and a package folder to read
// them from (with the payload files the fixtures name).
#include <filesystem>
#include <string>

namespace manifest_fixtures {

// Contents and SHA-256 (as sha256sum prints it) of the payloads every
// package folder gets.
inline const char* kPayload = "TESSARIN OVERLAY PAYLOAD\n";
inline const char* kPayloadSha = "5b952c604f6e269e42c6fe39d6dca14e02544b61efcbf94eec3fb7628d36beb0";
inline const char* kPayload2 = "second payload, 32 bytes long..\n";
inline const char* kPayload2Sha = "89e04ded4853c3ce0eae722945996dc9ec9d18e1e44e5117e6e564164bd1519f";
inline const char* kDiscSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline const char* kOtherSha = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// Root keys of a package (with `extra_root` keys after them) and one target
// with a disc digest.
std::string head(int format_version, const std::string& extra_root = "");
// Feature-style packages: features f and g; f has integer options n (0..10),
// even (0..10 step 2), wide (0..65535) and boolean b; g has integer gn.
std::string feature_style(int format_version, const std::string& body, const std::string& extra_root = "");
// Legacy packages: options n (0..10) and boolean b of the "legacy" feature.
std::string legacy(int format_version, const std::string& body, const std::string& extra_root = "");

// A fresh package folder holding payload.bin (kPayload), payload2.bin
// (kPayload2), empty.bin, game.vcdiff, the folder data/ and, when `manifest`
// is not empty, manifest.toml with that text. Returns the folder.
std::filesystem::path package_dir(const std::filesystem::path& dir, const std::string& manifest);

// Hex text of the 8 bytes of pair `index` of the assembled LUI/ORI guards
// (tests/guest/mods_lui_ori.S).
std::string lui_ori_hex(int index);

}  // namespace manifest_fixtures
