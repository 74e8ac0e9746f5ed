#include "StoredLabels.h"

#include "extract/Linkfold.h"

namespace lf {

TStringList MainFormLabels()
{
    // The importer's own table, but for the OBJECT entry, whose words are comma-separated.
    TStringList Labels = TLinkfold::DefaultLabels();
    Labels.Put(13, "OBJECT CLASSID,CODEBASE,DATA,NAME,USEMAP");
    return Labels;
}

} // namespace lf
