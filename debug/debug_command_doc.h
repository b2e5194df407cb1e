#pragma once
// The debug server's command list in docs/debug_commands.md, made from the
// command table: one part per family under its title, the commands in the
// order the table matches them. tools/debug_commands_doc writes it between the
// two marker lines, and a test fails when the document and the table differ.
#include <string>

extern const char* const kDebugCommandsBegin;
extern const char* const kDebugCommandsEnd;

// The list as Markdown (without the markers).
std::string debug_commands_markdown();
// The document with the text between its markers replaced by the list; false
// when a marker line is missing.
bool debug_commands_splice_doc(const std::string& doc, std::string* out);
