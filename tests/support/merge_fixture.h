// The folder of a whole-merge test: two source files of the e2e fixtures, dated one day
// apart, and company tables filled as a user left them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/runtime.h"

namespace testing_support {

void prepare_merge_folder(platform::Runtime& rt);

class TmuxSession;

// In the program started on that folder in a real terminal: marks both files and waits for
// the first reading viewer.
void mark_both_files(TmuxSession& tmux);
// From there: leaves both reading viewers, confirms both forms and waits for the folder prompt.
// `company_form`, when given, is called with the screen of the company form as it appears.
void reach_folder_prompt(TmuxSession& tmux,
                         const std::function<void(const std::string&)>& company_form = {});

// xmllint against the official schema; 0 when the document validates.
int validate_jpk(const std::filesystem::path& doc, std::string* output);

// The document with the value of its generation time taken out, to compare two runs.
std::string without_generation_time(std::string doc);

}  // namespace testing_support
