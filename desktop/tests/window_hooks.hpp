#pragma once
// Test builds of the window: native dialogs answered on a test's behalf, and the screen.
#include <functional>
#include <string>
#include <vector>

namespace vor::test {

// Answers the next message or file dialog that shows up with `response` (polls for up to 10 s,
// on the GTK main loop). A file dialog first gets `path` chosen (a file to open, a folder, or the
// name to save as) and is answered about half a second later, once it has loaded its folder.
// `answered` gets the dialog's title, or is not called when no dialog showed up.
void answer_next_dialog(int response, std::string path,
                        std::function<void(const std::string& title)> answered);

// The titles of the message and file dialogs on screen now.
std::vector<std::string> visible_dialogs();

// Whether a popup window other than a tooltip (a menu, the list of a <select>) is on screen now.
bool popup_on_screen();

// Writes the whole screen (the X root window: dialogs, menus and popups included) to `path` as
// PNG. False when it could not.
bool write_screen(const std::string& path);

} // namespace vor::test
