#include "StoredLabels.h"

namespace lf {

TStringList MainFormLabels()
{
    return {
        "A HREF",
        "AREA HREF",
        "BGSOUND SRC",
        "BODY BACKGROUND",
        "EMBED SRC",
        "FORM TARGET",
        "FRAME SRC",
        "IFRAME SRC",
        "IMG SRC",
        "INPUT SRC",
        "ISINDEX ACTION",
        "LINK HREF",
        "META URL",
        "OBJECT CLASSID,CODEBASE,DATA,NAME,USEMAP",
        "SCRIPT SRC",
        "TD BACKGROUND",
        "TH BACKGROUND",
    };
}

} // namespace lf
