#include "Transfers.h"

#include "platform/SysUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace lf::fetchwell {

const char* StateName(TTransferState State)
{
    switch (State) {
    case TTransferState::tsWaiting:
        return "waiting";
    case TTransferState::tsActive:
        return "active";
    case TTransferState::tsPaused:
        return "paused";
    case TTransferState::tsComplete:
        return "complete";
    case TTransferState::tsFailed:
        return "failed";
    case TTransferState::tsRemoved:
        return "removed";
    }
    return "";
}

std::optional<TTransferState> StateFromName(QStringView Name)
{
    for (const TTransferState S :
        {TTransferState::tsWaiting, TTransferState::tsActive, TTransferState::tsPaused,
            TTransferState::tsComplete, TTransferState::tsFailed, TTransferState::tsRemoved})
        if (Name == QLatin1String(StateName(S)))
            return S;
    return std::nullopt;
}

QString StateText(TTransferState State, const QString& Reason)
{
    switch (State) {
    case TTransferState::tsWaiting:
        return QStringLiteral("Waiting");
    case TTransferState::tsActive:
        return QStringLiteral("Active");
    case TTransferState::tsPaused:
        return QStringLiteral("Paused");
    case TTransferState::tsComplete:
        return QStringLiteral("Complete");
    case TTransferState::tsFailed:
        return QStringLiteral("Failed: ") + Reason;
    case TTransferState::tsRemoved:
        return QStringLiteral("Removed");
    }
    return QString();
}

QString TTransfer::Name() const
{
    if (!Path.isEmpty())
        return QFileInfo(Path).fileName();
    const QString FromURL = QUrl(URL).fileName();
    return FromURL.isEmpty() ? URL : FromURL;
}

QString FormatBytes(qint64 Bytes)
{
    return QString::fromStdString(ByteSizeText(Bytes));
}

QString FormatDuration(qint64 Seconds)
{
    if (Seconds < 0)
        return QString();
    const qint64 H = Seconds / 3600, M = Seconds / 60 % 60, S = Seconds % 60;
    if (H > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(H)
            .arg(M, 2, 10, QLatin1Char('0'))
            .arg(S, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(M).arg(S, 2, 10, QLatin1Char('0'));
}

namespace {

TTransferState StateOf(const QString& Status)
{
    if (Status == QLatin1String("active"))
        return TTransferState::tsActive;
    if (Status == QLatin1String("paused"))
        return TTransferState::tsPaused;
    if (Status == QLatin1String("complete"))
        return TTransferState::tsComplete;
    if (Status == QLatin1String("error"))
        return TTransferState::tsFailed;
    if (Status == QLatin1String("removed"))
        return TTransferState::tsRemoved;
    return TTransferState::tsWaiting;
}

// What aria2's exit codes mean (aria2c(1), EXIT STATUS), for the list.
QString CodeMeaning(int Code)
{
    switch (Code) {
    case 2:
        return QStringLiteral("timed out");
    case 3:
        return QStringLiteral("resource not found");
    case 5:
        return QStringLiteral("download too slow");
    case 6:
        return QStringLiteral("network problem");
    case 8:
        return QStringLiteral("the server cannot resume");
    case 9:
        return QStringLiteral("not enough disk space");
    case 13:
        return QStringLiteral("the file exists already");
    case 15:
        return QStringLiteral("cannot open the file");
    case 16:
        return QStringLiteral("cannot create the file");
    case 17:
        return QStringLiteral("file I/O error");
    case 18:
        return QStringLiteral("cannot create the folder");
    case 19:
        return QStringLiteral("name resolution failed");
    case 22:
        return QStringLiteral("bad HTTP response");
    case 23:
        return QStringLiteral("too many redirects");
    case 24:
        return QStringLiteral("authorization failed");
    case 29:
        return QStringLiteral("the server is busy or in maintenance");
    default:
        return QStringLiteral("aria2 error %1").arg(Code);
    }
}

// aria2's reason for a failure. Its message alone is often only "Download aborted."
// when the cause lies with the file: the code then says what went wrong, and the
// folder is looked at for the cause aria2 keeps to its log.
QString FailureReason(const QString& Message, int Code, const QString& Folder)
{
    const bool Generic = Message.isEmpty() || Message == QLatin1String("Download aborted.");
    if (Code == 9 || (Code >= 15 && Code <= 18)) {
        QString Reason = CodeMeaning(Code);
        if (Code != 9 && !Folder.isEmpty() && ::access(QFile::encodeName(Folder).constData(), W_OK) != 0)
            Reason += QStringLiteral(": ") + QString::fromStdString(std::generic_category().message(errno));
        if (!Generic)
            Reason += QStringLiteral(" (") + Message + QLatin1Char(')');
        return Reason;
    }
    return Generic ? CodeMeaning(Code) : Message;
}

} // namespace

int TTransfers::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TTransfers::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : tcCount;
}

QVariant TTransfers::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return QVariant();
    switch (Section) {
    case tcName:
        return QStringLiteral("Name");
    case tcFolder:
        return QStringLiteral("Folder");
    case tcSize:
        return QStringLiteral("Size");
    case tcProgress:
        return QStringLiteral("Progress");
    case tcSpeed:
        return QStringLiteral("Speed");
    case tcTimeLeft:
        return QStringLiteral("Time left");
    case tcState:
        return QStringLiteral("State");
    default:
        return QVariant();
    }
}

QVariant TTransfers::data(const QModelIndex& Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid))
        return QVariant();
    const TTransfer& T = FRows[static_cast<std::size_t>(Index.row())];
    const bool Active = T.State == TTransferState::tsActive;
    if (Role == GidRole)
        return T.Gid;
    if (Role == ProgressRole)
        return T.Total > 0 ? static_cast<int>(T.Done * 1000 / T.Total) : -1;
    if (Role == Qt::ToolTipRole)
        return Index.column() == tcState ? StateText(T.State, T.Reason) : T.Path.isEmpty() ? T.URL : T.Path;
    if (Role == Qt::TextAlignmentRole) {
        const int C = Index.column();
        if (C == tcSize || C == tcSpeed || C == tcTimeLeft)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (Role != Qt::DisplayRole)
        return QVariant();
    switch (Index.column()) {
    case tcName:
        return T.Name();
    case tcFolder:
        return T.Folder;
    case tcSize:
        return T.Total > 0 ? FormatBytes(T.Total) : QString();
    case tcProgress:
        return T.Total > 0 ? QStringLiteral("%1%").arg(T.Done * 100 / T.Total) : QString();
    case tcSpeed:
        return Active && T.Speed > 0 ? FormatBytes(T.Speed) + QStringLiteral("/s") : QString();
    case tcTimeLeft:
        return Active && T.Speed > 0 && T.Total > 0
            ? FormatDuration((T.Total - T.Done + T.Speed - 1) / T.Speed)
            : QString();
    case tcState:
        return StateText(T.State, T.Reason);
    default:
        return QVariant();
    }
}

void TTransfers::Reindex()
{
    FIndex.clear();
    for (std::size_t I = 0; I < FRows.size(); ++I)
        FIndex.insert(FRows[I].Gid, static_cast<int>(I));
}

const TTransfer* TTransfers::Find(const QString& Gid) const
{
    const auto It = FIndex.find(Gid);
    return It == FIndex.end() ? nullptr : &FRows[static_cast<std::size_t>(*It)];
}

void TTransfers::Add(const QString& Gid, const QString& URL, const QString& Folder, const QString& Path)
{
    if (FIndex.contains(Gid))
        return;
    const int Row = static_cast<int>(FRows.size());
    beginInsertRows(QModelIndex(), Row, Row);
    TRow R;
    R.Gid = Gid;
    R.URL = URL;
    R.Folder = Folder;
    R.Path = Path;
    R.Added = QDateTime::currentMSecsSinceEpoch();
    FRows.push_back(R);
    FIndex.insert(Gid, Row);
    endInsertRows();
    emit StateChanged(FRows.back());
}

void TTransfers::MarkFailed(int Row, const QString& Reason)
{
    TRow& R = FRows[static_cast<std::size_t>(Row)];
    R.State = TTransferState::tsFailed;
    R.Reason = Reason;
    R.Speed = 0;
    R.Listed = false;
    R.BeforeRestart = false;
    emit dataChanged(index(Row, 0), index(Row, tcCount - 1));
    emit StateChanged(R);
}

void TTransfers::EngineLost(const QString& Why, bool Restarting)
{
    for (std::size_t I = 0; I < FRows.size(); ++I) {
        TRow& R = FRows[I];
        if (R.Finished())
            continue;
        // Listed or only just taken: the old aria2 had it, the new one may not.
        if (Restarting)
            R.BeforeRestart = true;
        else
            MarkFailed(static_cast<int>(I), Why);
    }
    if (Restarting)
        FLostWhy = Why;
}

void TTransfers::Drop(const QString& Gid)
{
    const auto It = FIndex.find(Gid);
    if (It == FIndex.end())
        return;
    const int Row = *It;
    FDropped.insert(Gid);
    beginRemoveRows(QModelIndex(), Row, Row);
    FRows.erase(FRows.begin() + Row);
    endRemoveRows();
    Reindex();
}

void TTransfers::Update(const QJsonArray& Downloads)
{
    QHash<QString, bool> Seen;
    QSet<QString> StillDropped;
    for (const QJsonValueConstRef V : Downloads) {
        const QJsonObject D = V.toObject();
        const QString Gid = D.value(QStringLiteral("gid")).toString();
        if (Gid.isEmpty())
            continue;
        // Taken off the list already; aria2 forgets it soon.
        if (FDropped.contains(Gid)) {
            StillDropped.insert(Gid);
            continue;
        }
        Seen.insert(Gid, true);
        TTransfer New;
        New.Gid = Gid;
        const QJsonObject File = D.value(QStringLiteral("files")).toArray().at(0).toObject();
        New.Path = File.value(QStringLiteral("path")).toString();
        New.URL = File.value(QStringLiteral("uris"))
                      .toArray()
                      .at(0)
                      .toObject()
                      .value(QStringLiteral("uri"))
                      .toString();
        New.Folder = D.value(QStringLiteral("dir")).toString();
        New.Total = D.value(QStringLiteral("totalLength")).toString().toLongLong();
        New.Done = D.value(QStringLiteral("completedLength")).toString().toLongLong();
        New.Speed = D.value(QStringLiteral("downloadSpeed")).toString().toLongLong();
        New.State = StateOf(D.value(QStringLiteral("status")).toString());
        if (New.State == TTransferState::tsFailed) {
            const auto Old = FIndex.find(Gid);
            const bool WasFailed = Old != FIndex.end()
                && FRows[static_cast<std::size_t>(*Old)].State == TTransferState::tsFailed;
            // Worked out once, when it fails.
            New.Reason = WasFailed ? FRows[static_cast<std::size_t>(*Old)].Reason
                                   : FailureReason(D.value(QStringLiteral("errorMessage")).toString(),
                                       D.value(QStringLiteral("errorCode")).toString().toInt(), New.Folder);
        }
        const auto It = FIndex.find(Gid);
        if (It == FIndex.end()) {
            const int Row = static_cast<int>(FRows.size());
            beginInsertRows(QModelIndex(), Row, Row);
            TRow R;
            static_cast<TTransfer&>(R) = New;
            R.Listed = true;
            R.Added = QDateTime::currentMSecsSinceEpoch();
            FRows.push_back(R);
            FIndex.insert(Gid, Row);
            endInsertRows();
            emit StateChanged(FRows.back());
            continue;
        }
        TRow& R = FRows[static_cast<std::size_t>(*It)];
        R.Listed = true;
        R.BeforeRestart = false;
        New.Added = R.Added;
        if (!D.contains(QStringLiteral("files"))) {
            New.Path = R.Path;
            New.URL = R.URL;
        }
        if (New.URL.isEmpty())
            New.URL = R.URL;
        const bool StateMoved = R.State != New.State;
        const bool Changed = StateMoved || R.Path != New.Path || R.Folder != New.Folder
            || R.Total != New.Total || R.Done != New.Done || R.Speed != New.Speed || R.Reason != New.Reason;
        if (!Changed)
            continue;
        static_cast<TTransfer&>(R) = New;
        emit dataChanged(index(*It, 0), index(*It, tcCount - 1));
        if (StateMoved)
            emit StateChanged(R);
    }
    FDropped = StillDropped;
    // After a restart, what the old aria2 had under way and the new one did not bring
    // back from its session has failed; it is never left "active".
    if (!FLostWhy.isEmpty()) {
        for (std::size_t I = 0; I < FRows.size(); ++I)
            if (FRows[I].BeforeRestart && !Seen.contains(FRows[I].Gid))
                MarkFailed(static_cast<int>(I),
                    FLostWhy + QStringLiteral(", and its session did not bring this download back"));
        FLostWhy.clear();
    }
    // Rows whose results are gone; from the last to the first, as rows go.
    bool Removed = false;
    for (int Row = static_cast<int>(FRows.size()) - 1; Row >= 0; --Row) {
        const TRow& R = FRows[static_cast<std::size_t>(Row)];
        if (!R.Listed || Seen.contains(R.Gid))
            continue;
        beginRemoveRows(QModelIndex(), Row, Row);
        FRows.erase(FRows.begin() + Row);
        endRemoveRows();
        Removed = true;
    }
    if (Removed)
        Reindex();
}

} // namespace lf::fetchwell
