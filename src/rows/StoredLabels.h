// The label table of the main window's importer, as the window's stored description
// holds it. It replaces the importer's own table when the window is created.
#pragma once

#include "platform/Classes.h"

namespace lf {

TStringList MainFormLabels();

} // namespace lf
