// What the program keeps between runs for its dialogs, in the user's settings file
// (QSettings with the application's names): the folder each file dialog showed last,
// the default URLs typed in the open dialog and the addresses opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QCompleter;
class QLineEdit;

namespace lf {

// The file dialogs that remember their folder.
enum class TRememberedDialog { rdOpen, rdSave, rdShortcut };

// The folder of the file last chosen in that dialog, or empty.
std::string RememberedFolder(TRememberedDialog Dialog);
// Remembers the folder of FileName (an absolute path; a relative one is made absolute
// against the working folder).
void RememberFolderOf(TRememberedDialog Dialog, const std::string& FileName);

// How many default URLs are kept.
constexpr std::size_t MaxRememberedURLs = 20;
// The default URLs typed in the open dialog, the latest first.
std::vector<std::string> RememberedDefaultURLs();
// Puts URL first, dropping an older copy of it and the oldest beyond the limit; an
// empty URL is not kept.
void RememberDefaultURL(const std::string& URL);

// The addresses opened with File > Open address, the latest first, kept as the
// default URLs are.
std::vector<std::string> RememberedAddresses();
void RememberAddress(const std::string& URL);

// Offers Items as completions of Edit while the user types, and all of them (or those
// that begin with its text) on Down, as a combo box's list would.
QCompleter* OfferCompletions(QLineEdit* Edit, const std::vector<std::string>& Items);

} // namespace lf
