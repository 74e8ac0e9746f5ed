#include "Send.h"

#include "extract/Linkfold.h"
#include "extract/WebURL.h"
#include "host/Global.h"
#include "host/SendMany.h"
#include "platform/SysUtils.h"
#include "qtplatform/FileEdit.h"
#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_Send.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace lf {

TSendForm* SendForm = nullptr;

namespace {

const QString KeepSiteFoldersKey = QStringLiteral("Dialogs/SendKeepsSiteFolders");

TSendDialogFunction& Replacement()
{
    static TSendDialogFunction F;
    return F;
}

} // namespace

std::string DefaultLocalName(const std::string& Host)
{
    const std::size_t Sep = Host.find("://");
    std::string Name = Sep == std::string::npos ? Host : Host.substr(Sep + 3);
    for (char& C : Name)
        if (C == '.')
            C = '_';
    return Name + ".htm";
}

std::string ProposedLocalName(const std::string& Host, const std::string& FileName)
{
    if (FileName.empty() || FileName == "." || FileName == "..")
        return DefaultLocalName(Host);
    return FileName;
}

namespace {

// The length of the UTF-8 sequence at Text[I], its code point in Code; 0 when it is
// not valid UTF-8 (cut short, overlong, a surrogate or beyond U+10FFFF).
std::size_t UTF8Sequence(std::string_view Text, std::size_t I, std::uint32_t& Code) noexcept
{
    const auto C = static_cast<unsigned char>(Text[I]);
    std::size_t Len = 0;
    if (C < 0x80) {
        Code = C;
        return 1;
    }
    if (C >= 0xC2 && C <= 0xDF) {
        Len = 2;
        Code = C & 0x1F;
    } else if (C >= 0xE0 && C <= 0xEF) {
        Len = 3;
        Code = C & 0x0F;
    } else if (C >= 0xF0 && C <= 0xF4) {
        Len = 4;
        Code = C & 0x07;
    } else {
        return 0;
    }
    if (I + Len > Text.size())
        return 0;
    for (std::size_t K = 1; K < Len; ++K) {
        const auto T = static_cast<unsigned char>(Text[I + K]);
        if ((T & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (T & 0x3F);
    }
    const std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Code < Least[Len] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return Len;
}

// C0, DEL or C1.
bool IsControl(std::uint32_t Code) noexcept
{
    return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F);
}

bool ValidUTF8(std::string_view Text) noexcept
{
    std::uint32_t Code = 0;
    for (std::size_t I = 0, Len = 0; I < Text.size(); I += Len)
        if ((Len = UTF8Sequence(Text, I, Code)) == 0)
            return false;
    return true;
}

// Valid UTF-8 holding no "/", "\\" and no control character: a name that stays one
// file in the download folder and shows as it reads.
bool PlainFileName(std::string_view Name) noexcept
{
    std::uint32_t Code = 0;
    for (std::size_t I = 0, Len = 0; I < Name.size(); I += Len) {
        Len = UTF8Sequence(Name, I, Code);
        if (Len == 0 || IsControl(Code) || Code == '/' || Code == '\\')
            return false;
    }
    return true;
}

std::string WebLocalName(const std::string& URL, const std::string& Host)
{
    // A URL that parses on its own gives its path; a relative row is its text up to
    // its query or fragment.
    const std::optional<TWebURL> Parsed = ParseWebURL(URL);
    std::string_view Path;
    if (Parsed) {
        if (!Parsed->HasOpaquePath())
            Path = Parsed->Path();
    } else {
        Path = URL;
        Path = Path.substr(0, Path.find_first_of("?#"));
    }
    const std::size_t Slash = Path.find_last_of("/\\");
    const std::string_view Segment = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    std::string Name = PercentDecode(Segment);
    if (!PlainFileName(Name))
        Name = std::string(Segment);
    if (Name.empty() || Name == "." || Name == ".." || !PlainFileName(Name))
        return DefaultLocalName(Host);
    return Name;
}

// Replaced by "_" in a folder or file name: "/" and the control characters, which no
// name here can hold or should; the characters Windows file systems refuse, as
// downloads are often copied there; and "[" and "]", which the dialog refuses in a
// file name.
constexpr std::string_view ReservedInName = "/\\:*?\"<>|[]";
// The longest name common file systems take, in bytes.
constexpr std::size_t MaxNameBytes = 255;

// One part of a URL as a folder or file name: percent-decoded when that gives valid
// UTF-8, else as it stands; reserved characters made "_".
std::string SiteFolderPart(std::string_view Part)
{
    const std::string Decoded = PercentDecode(Part);
    const std::string_view Text = ValidUTF8(Decoded) ? std::string_view(Decoded) : Part;
    std::string Name;
    std::uint32_t Code = 0;
    for (std::size_t I = 0; I < Text.size();) {
        const std::size_t Len = UTF8Sequence(Text, I, Code);
        if (Len == 0) {
            Name += Text[I++];
            continue;
        }
        if (IsControl(Code)
            || (Code < 0x80 && ReservedInName.find(static_cast<char>(Code)) != std::string_view::npos))
            Name += '_';
        else
            Name.append(Text.substr(I, Len));
        I += Len;
    }
    return Name;
}

// Name cut to MaxNameBytes, between characters.
std::string CutName(std::string Name)
{
    if (Name.size() <= MaxNameBytes)
        return Name;
    std::size_t Cut = MaxNameBytes;
    while (Cut > 0 && (static_cast<unsigned char>(Name[Cut]) & 0xC0) == 0x80)
        --Cut;
    Name.resize(Cut);
    return Name;
}

} // namespace

std::string ProposedLocalName(
    const std::string& URL, const std::string& Host, const std::string& FileName, TLinkRules Rules)
{
    return Rules == TLinkRules::Web ? WebLocalName(URL, Host) : ProposedLocalName(Host, FileName);
}

std::string SiteFolderLocalName(const std::string& URL, const std::string& FlatName)
{
    std::string_view Host, Port, Path, Query;
    const std::optional<TWebURL> Parsed = ParseWebURL(URL);
    if (Parsed && Parsed->HasHost() && !Parsed->HasOpaquePath()) {
        Host = Parsed->Host();
        Port = Parsed->Port();
        Path = Parsed->Path();
        Query = Parsed->Query();
    } else {
        // A URL the parser refuses (a blank in its host, say): its text as written.
        const std::size_t Sep = URL.find("://");
        if (Sep == std::string::npos)
            return FlatName;
        std::string_view Rest = std::string_view(URL).substr(Sep + 3);
        Rest = Rest.substr(0, Rest.find('#'));
        if (const std::size_t Mark = Rest.find('?'); Mark != std::string_view::npos) {
            Query = Rest.substr(Mark + 1);
            Rest = Rest.substr(0, Mark);
        }
        const std::size_t Slash = Rest.find_first_of("/\\");
        Host = Rest.substr(0, Slash);
        Host = Host.substr(Host.rfind('@') + 1); // never the user name or password
        Path = Slash == std::string_view::npos ? std::string_view() : Rest.substr(Slash);
    }
    std::string Name = CutName(SiteFolderPart(Host) + (Port.empty() ? "" : "_" + std::string(Port)));
    if (Name.empty())
        return FlatName;
    std::size_t Start = 0;
    std::string File;
    while (Start <= Path.size()) {
        std::size_t End = Path.find_first_of("/\\", Start);
        if (End == std::string_view::npos)
            End = Path.size();
        File = SiteFolderPart(Path.substr(Start, End - Start));
        if (File == "." || File == "..")
            File.clear();
        if (End < Path.size() && !File.empty())
            Name += '/' + CutName(File);
        Start = End + 1;
    }
    if (File.empty())
        File = "index.html";
    // The query tells pages of one script apart: it stays, after a "_" for its "?".
    if (!Query.empty())
        File += '_' + SiteFolderPart(Query);
    return Name + '/' + CutName(File);
}

bool SendURLAcceptable(const std::string& URL)
{
    std::string Host, Dir, File;
    SplitURL(URL, Host, Dir, File);
    return NamesHost(Host);
}

bool LocalNameAcceptable(const std::string& LocalName)
{
    const std::string Name = ExtractFileName(LocalName);
    return !Name.empty() && Name.find_first_of("<>\"[]|") == std::string::npos;
}

TSendForm::TSendForm(QWidget* Parent)
    : QDialog(Parent)
    , FUi(std::make_unique<Ui::TSendForm>())
{
    FUi->setupUi(this);
    setWindowFlags(
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    FitCaptions(this);
    eURL = FUi->eURL;
    eFilename = FUi->eFilename;
    bSend = FUi->bSend;
    bSkip = FUi->bSkip;
    bCancel = FUi->bCancel;
    DeleteAfterSend = FUi->DeleteAfterSend;
    KeepSiteFolders = FUi->KeepSiteFolders;
    KeepSiteFolders->setChecked(KeepSiteFoldersRemembered());
    NameFromLabel(eURL, FUi->Label1);
    NameFromLabel(eFilename->Edit(), FUi->Label2);

    connect(eURL, &QLineEdit::textChanged, this, [this] { Guarded([this] { Check(eURL); }); });
    eFilename->OnChange = [this](QObject* Sender) { Check(Sender); };
    // A button with a result sets it first; its click handler may set it back to 0.
    connect(bSend, &QPushButton::clicked, this, [this] {
        FModalResult = 1;
        Guarded([this] { bSendClick(bSend); });
        if (FModalResult != 0)
            done(FModalResult);
    });
    connect(KeepSiteFolders, &QCheckBox::toggled, this, [this](bool Checked) {
        QSettings().setValue(KeepSiteFoldersKey, Checked);
        // The other proposal, unless the user has typed a name of their own.
        if (eFilename->Text() == (Checked ? FFlatName : FSiteFolderName))
            eFilename->SetText(Checked ? FSiteFolderName : FFlatName);
    });
    connect(bSkip, &QPushButton::clicked, this, [this] { done(FModalResult = 5); });
    connect(bCancel, &QPushButton::clicked, this, [this] { done(FModalResult = 2); });
}

TSendForm::~TSendForm()
{
    if (SendForm == this)
        SendForm = nullptr;
}

void TSendForm::reject()
{
    done(FModalResult = 2);
}

int TSendForm::ShowModal()
{
    FModalResult = 0;
    const int Result = exec();
    return Result == 0 ? 2 : Result;
}

void TSendForm::Check(QObject*)
{
    const bool URLGood = SendURLAcceptable(FromQString(eURL->text()));
    SetFontColor(eURL, URLGood ? clBlack : clMaroon);
    bSend->setEnabled(URLGood && LocalNameAcceptable(eFilename->Text()));
}

void TSendForm::bSendClick(QObject*)
{
    const std::string Error = SendToHost(FromQString(eURL->text()), eFilename->Text());
    if (!Error.empty()) {
        FModalResult = 0;
        throw Exception(Error);
    }
}

void TSendForm::ProposeLocalName(const std::string& URL, const std::string& LocalName)
{
    FFlatName = DownloadDir + LocalName;
    FSiteFolderName = DownloadDir + SiteFolderLocalName(URL, LocalName);
    eFilename->SetText(KeepSiteFolders->isChecked() ? FSiteFolderName : FFlatName);
}

bool KeepSiteFoldersRemembered()
{
    return QSettings().value(KeepSiteFoldersKey, false).toBool();
}

TSendDialogFunction SetSendDialogFunction(TSendDialogFunction Function)
{
    std::swap(Replacement(), Function);
    return Function;
}

int ExecuteSendDialog(const std::string& URL, const std::string& LocalName, bool& DeleteAfterSendOut)
{
    if (Replacement())
        return Replacement()(URL, LocalName, DeleteAfterSendOut);
    if (!SendForm)
        SendForm = new TSendForm(nullptr);
    SendForm->eURL->setText(ToQString(URL));
    SendForm->ProposeLocalName(URL, LocalName);
    SendForm->Check(SendForm->eURL);
    SendForm->eURL->setFocus();
    const int Result = SendForm->ShowModal();
    DeleteAfterSendOut = SendForm->DeleteAfterSend->isChecked();
    return Result;
}

} // namespace lf
