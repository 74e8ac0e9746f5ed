#include "History.h"

#include "platform/FileUtils.h"
#include "platform/SysUtils.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf::fetchwell {

namespace {

// "2026-12-22T10:04:05.123Z", the time in UTC to the millisecond.
QString TimeText(qint64 Ms)
{
    return Ms > 0 ? QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC).toString(Qt::ISODateWithMs) : QString();
}

int Digits(QStringView S, qsizetype At, qsizetype N, bool* Ok)
{
    int V = 0;
    for (qsizetype I = At; I < At + N; ++I) {
        const QChar C = S[I];
        if (C < QLatin1Char('0') || C > QLatin1Char('9')) {
            *Ok = false;
            return 0;
        }
        V = V * 10 + (C.unicode() - '0');
    }
    return V;
}

// The times written above, read without QDateTime's general parser: a history of a
// hundred thousand entries holds twice as many. Anything else goes to that parser.
qint64 ParseTime(const QString& Text)
{
    if (Text.isEmpty())
        return 0;
    if (Text.size() == 24 && Text[4] == QLatin1Char('-') && Text[7] == QLatin1Char('-')
        && Text[10] == QLatin1Char('T') && Text[13] == QLatin1Char(':') && Text[16] == QLatin1Char(':')
        && Text[19] == QLatin1Char('.') && Text[23] == QLatin1Char('Z')) {
        bool Ok = true;
        const QDate Day(Digits(Text, 0, 4, &Ok), Digits(Text, 5, 2, &Ok), Digits(Text, 8, 2, &Ok));
        const int H = Digits(Text, 11, 2, &Ok), M = Digits(Text, 14, 2, &Ok), S = Digits(Text, 17, 2, &Ok),
                  Milli = Digits(Text, 20, 3, &Ok);
        if (Ok && Day.isValid() && H < 24 && M < 60 && S < 61)
            return (Day.toJulianDay() - 2440588) * 86400000LL + ((H * 60LL + M) * 60 + S) * 1000 + Milli;
    }
    const QDateTime T = QDateTime::fromString(Text, Qt::ISODateWithMs);
    return T.isValid() ? T.toMSecsSinceEpoch() : 0;
}

void SetError(QString* Error, const QString& Text)
{
    if (Error)
        *Error = Text;
}

} // namespace

QString THistoryEntry::Name() const
{
    if (!File.isEmpty())
        return QFileInfo(File).fileName();
    const QString FromURL = QUrl(URL).fileName();
    return FromURL.isEmpty() ? URL : FromURL;
}

QByteArray HistoryLine(const THistoryEntry& E)
{
    QJsonObject O {{QStringLiteral("url"), E.URL}, {QStringLiteral("file"), E.File},
        {QStringLiteral("folder"), E.Folder}, {QStringLiteral("size"), E.Size},
        {QStringLiteral("state"), QLatin1String(StateName(E.State))}};
    if (!E.Reason.isEmpty())
        O.insert(QStringLiteral("reason"), E.Reason);
    if (E.Added > 0)
        O.insert(QStringLiteral("added"), TimeText(E.Added));
    O.insert(QStringLiteral("finished"), TimeText(E.Finished));
    // Compact JSON escapes line breaks inside strings: one entry is one line.
    return QJsonDocument(O).toJson(QJsonDocument::Compact);
}

std::optional<THistoryEntry> ParseHistoryLine(QByteArrayView Line)
{
    QJsonParseError Error;
    const QJsonDocument Doc = QJsonDocument::fromJson(Line.toByteArray(), &Error);
    if (Error.error != QJsonParseError::NoError || !Doc.isObject())
        return std::nullopt;
    const QJsonObject O = Doc.object();
    THistoryEntry E;
    E.URL = O.value(QLatin1String("url")).toString();
    const std::optional<TTransferState> State = StateFromName(O.value(QLatin1String("state")).toString());
    // Only what ended belongs here.
    if (E.URL.isEmpty() || !State
        || (*State != TTransferState::tsComplete && *State != TTransferState::tsFailed
            && *State != TTransferState::tsRemoved))
        return std::nullopt;
    E.State = *State;
    E.File = O.value(QLatin1String("file")).toString();
    E.Folder = O.value(QLatin1String("folder")).toString();
    E.Size = std::max<qint64>(0, O.value(QLatin1String("size")).toInteger());
    E.Reason = O.value(QLatin1String("reason")).toString();
    E.Added = ParseTime(O.value(QLatin1String("added")).toString());
    E.Finished = ParseTime(O.value(QLatin1String("finished")).toString());
    return E;
}

THistory::THistory(QString File, QObject* Parent)
    : QAbstractTableModel(Parent)
    , FFile(std::move(File))
{
}

THistory::~THistory()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool THistory::Load(QString* Error)
{
    QFile F(FFile);
    beginResetModel();
    FEntries.clear();
    FForeign.clear();
    FSkipped = 0;
    FNeedsBreak = false;
    FReadable = true;
    bool Ok = true;
    if (F.exists()) {
        if (!F.open(QIODevice::ReadOnly)) {
            SetError(Error, QStringLiteral("cannot read the history %1: %2").arg(FFile, F.errorString()));
            Ok = false;
            FReadable = false;
        } else {
            const QByteArray All = F.readAll();
            FNeedsBreak = !All.isEmpty() && !All.endsWith('\n');
            FIntactSize = All.lastIndexOf('\n') + 1;
            FEntries.reserve(static_cast<std::size_t>(All.count('\n') + 1));
            qsizetype At = 0;
            while (At < All.size()) {
                qsizetype End = All.indexOf('\n', At);
                if (End < 0)
                    End = All.size();
                const QByteArrayView Line(All.constData() + At, End - At);
                if (!Line.trimmed().isEmpty()) {
                    if (std::optional<THistoryEntry> E = ParseHistoryLine(Line)) {
                        FEntries.push_back(std::move(*E));
                    } else {
                        ++FSkipped;
                        // A last line without its line break is what a crash left.
                        if (End < All.size())
                            FForeign.push_back(Line.toByteArray());
                    }
                }
                At = End + 1;
            }
        }
    }
    endResetModel();
    return Ok;
}

bool THistory::OpenForAppend(QString* Error)
{
    if (FFd >= 0)
        return true;
    const QString Folder = QFileInfo(FFile).absolutePath();
    if (!QDir().mkpath(Folder)) {
        SetError(Error, QStringLiteral("cannot create the folder %1 for the history").arg(Folder));
        return false;
    }
    // Private: URLs may carry what their owner would not show.
    FFd = ::open(QFile::encodeName(FFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (FFd < 0) {
        SetError(Error,
            QStringLiteral("cannot write the history %1: %2")
                .arg(FFile, QString::fromStdString(std::generic_category().message(errno))));
        return false;
    }
    return true;
}

bool THistory::Add(const THistoryEntry& Entry, QString* Error)
{
    beginInsertRows(QModelIndex(), 0, 0);
    FEntries.push_back(Entry);
    endInsertRows();
    if (!OpenForAppend(Error))
        return false;
    // What a crash cut short is no entry; the new one takes its place.
    if (FNeedsBreak && ::ftruncate(FFd, FIntactSize) != 0) {
        SetError(Error,
            QStringLiteral("cannot write the history %1: %2")
                .arg(FFile, QString::fromStdString(std::generic_category().message(errno))));
        return false;
    }
    // One write per entry, so that a crash cuts at most the last line.
    const QByteArray Line = HistoryLine(Entry) + '\n';
    if (!lf::WriteAll(FFd, std::string_view(Line.constData(), static_cast<std::size_t>(Line.size())))) {
        SetError(Error,
            QStringLiteral("cannot write the history %1: %2")
                .arg(FFile, QString::fromStdString(std::generic_category().message(errno))));
        return false;
    }
    FNeedsBreak = false;
    return true;
}

int THistory::FailedCount() const
{
    return static_cast<int>(std::count_if(FEntries.begin(), FEntries.end(),
        [](const THistoryEntry& E) { return E.State == TTransferState::tsFailed; }));
}

const THistoryEntry& THistory::At(int Row) const
{
    return FEntries[FEntries.size() - 1 - static_cast<std::size_t>(Row)];
}

bool THistory::Rewrite(QString* Error)
{
    if (!FReadable) {
        SetError(Error,
            QStringLiteral("the history %1 could not be read at start, so it is left as it is").arg(FFile));
        return false;
    }
    QByteArray All;
    for (const QByteArray& Line : FForeign)
        All += Line + '\n';
    for (const THistoryEntry& E : FEntries)
        All += HistoryLine(E) + '\n';
    // The file is replaced whole: the descriptor for appending names the old one.
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    FNeedsBreak = false;
    if (!QFile::exists(FFile) && All.isEmpty())
        return true;
    try {
        WriteFileAtomic(
            QFile::encodeName(FFile).toStdString(), std::string_view(All.constData(), All.size()));
    } catch (const Exception& E) {
        SetError(Error, QString::fromStdString(E.Message()));
        return false;
    }
    return true;
}

bool THistory::Remove(const std::vector<int>& Rows, QString* Error)
{
    std::vector<int> Sorted(Rows);
    std::sort(Sorted.begin(), Sorted.end());
    Sorted.erase(std::unique(Sorted.begin(), Sorted.end()), Sorted.end());
    // From the bottom up, so that the rows above keep their numbers.
    for (auto It = Sorted.rbegin(); It != Sorted.rend(); ++It) {
        const int Row = *It;
        if (Row < 0 || Row >= size())
            continue;
        beginRemoveRows(QModelIndex(), Row, Row);
        FEntries.erase(FEntries.end() - 1 - Row);
        endRemoveRows();
    }
    return Rewrite(Error);
}

bool THistory::Clear(QString* Error)
{
    beginResetModel();
    FEntries.clear();
    endResetModel();
    if (FReadable)
        FForeign.clear();
    return Rewrite(Error);
}

int THistory::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : size();
}

int THistory::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : hcCount;
}

QVariant THistory::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return QVariant();
    switch (Section) {
    case hcName:
        return QStringLiteral("Name");
    case hcFolder:
        return QStringLiteral("Folder");
    case hcSize:
        return QStringLiteral("Size");
    case hcState:
        return QStringLiteral("State");
    case hcFinished:
        return QStringLiteral("Ended");
    default:
        return QVariant();
    }
}

QVariant THistory::data(const QModelIndex& Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const THistoryEntry& E = At(Index.row());
    if (Role == Qt::ToolTipRole) {
        if (Index.column() == hcState)
            return StateText(E.State, E.Reason);
        return E.File.isEmpty() ? E.URL : E.File + QLatin1Char('\n') + E.URL;
    }
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            (Index.column() == hcSize ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (Role != Qt::DisplayRole)
        return QVariant();
    switch (Index.column()) {
    case hcName:
        return E.Name();
    case hcFolder:
        return E.Folder;
    case hcSize:
        return E.Size > 0 ? FormatBytes(E.Size) : QString();
    case hcState:
        // On one line; the tooltip has it as it came.
        return StateText(E.State, E.Reason).replace(QLatin1Char('\n'), QLatin1Char(' '));
    case hcFinished:
        return E.Finished > 0
            ? QDateTime::fromMSecsSinceEpoch(E.Finished).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
            : QString();
    default:
        return QVariant();
    }
}

} // namespace lf::fetchwell
