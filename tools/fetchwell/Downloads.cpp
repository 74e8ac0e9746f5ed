#include "Downloads.h"

#include "Requests.h"

#include <QDateTime>
#include <QJsonObject>

#include <filesystem>

#include <sys/stat.h>

namespace lf::fetchwell {

namespace {

QString Q(const std::string& S)
{
    return QString::fromStdString(S);
}

bool Exists(const std::string& Path)
{
    struct stat St;
    // lstat: a link in the way counts too, even one that points nowhere, as writing
    // through it would land elsewhere.
    return ::lstat(Path.c_str(), &St) == 0;
}

} // namespace

TDownloads::TDownloads(TEngine& Engine, TTransfers& Transfers, std::string LocalDir, TRecord Record,
    THistory* History, QObject* Parent)
    : QObject(Parent)
    , FEngine(Engine)
    , FTransfers(Transfers)
    , FLocalDir(std::move(LocalDir))
    , FRecord(std::move(Record))
    , FHistory(History)
{
    connect(&FEngine, &TEngine::Lost, &FTransfers, &TTransfers::EngineLost);
    FForgetTimer.setSingleShot(true);
    FForgetTimer.setInterval(0);
    connect(&FForgetTimer, &QTimer::timeout, this, [this] {
        QStringList Gids;
        Gids.swap(FForget);
        for (const QString& Gid : Gids)
            FTransfers.Drop(Gid);
        FEngine.ForgetResults(Gids);
    });
    connect(&FTransfers, &TTransfers::StateChanged, this, [this](const TTransfer& T) {
        if (!T.Finished()) {
            // Downloads aria2 brought back from its session keep their files too.
            if (!T.Path.isEmpty() && !FClaimOf.contains(T.Gid)) {
                FClaims.insert(T.Path);
                FClaimOf.insert(T.Gid, T.Path);
            }
            return;
        }
        Release(T.Gid);
        if (FHistory) {
            THistoryEntry E;
            E.URL = T.URL;
            E.File = T.Path;
            E.Folder = T.Folder;
            E.Size = T.Total;
            E.State = T.State;
            E.Reason = T.Reason;
            E.Added = T.Added;
            E.Finished = QDateTime::currentMSecsSinceEpoch();
            QString Fault;
            if (!FHistory->Add(E, &Fault))
                emit HistoryFault(Fault);
            // Off the list once the list is done with this change; aria2 forgets it
            // too, so that its session does not bring a failed one back.
            FRemoveWhenStopped.remove(T.Gid);
            FForget << T.Gid;
            if (!FForgetTimer.isActive())
                FForgetTimer.start();
        } else if (FRemoveWhenStopped.remove(T.Gid)) {
            FEngine.Call(QStringLiteral("aria2.removeDownloadResult"), {T.Gid},
                [](const QJsonValue&, const QString&) {});
        }
        emit Ended(T);
    });
}

bool TDownloads::Taken(const std::string& Path) const
{
    return Exists(Path) || Exists(Path + ".aria2") || FClaims.contains(Q(Path));
}

void TDownloads::Release(const QString& Gid)
{
    const auto It = FClaimOf.find(Gid);
    if (It == FClaimOf.end())
        return;
    FClaims.remove(*It);
    FClaimOf.erase(It);
}

void TDownloads::Take(const std::string& URL, const std::string& LocalName, const TAnswer& Answer)
{
    if (FEngine.Missing()) {
        if (FEngine.Fault().isEmpty())
            FEngine.Start();
        Answer(FEngine.Fault().toStdString());
        return;
    }
    const TTargetResult Resolved = ResolveLocalName(LocalName, FLocalDir);
    if (!Resolved.Target) {
        Answer(Resolved.Error);
        return;
    }
    TTarget Target = *Resolved.Target;
    if (Target.InDownloadFolder) {
        if (const std::string Fault = MakeFolderWithin(Target, FLocalDir); !Fault.empty()) {
            Answer(Fault);
            return;
        }
    } else if (std::error_code Error; !std::filesystem::create_directories(Target.Folder, Error) && Error) {
        Answer("Cannot create the folder " + Target.Folder + ": " + Error.message());
        return;
    }
    const std::string Asked = Target.Name;
    if (!Target.Name.empty()) {
        const std::string Prefix = Target.Folder == "/" ? "/" : Target.Folder + '/';
        const std::optional<std::string> Free
            = FreeName(Target.Name, [&](const std::string& Name) { return Taken(Prefix + Name); });
        if (!Free) {
            Answer("No free file name for " + Target.Path());
            return;
        }
        Target.Name = *Free;
    }
    const QString Path = Target.Name.empty() ? QString() : Q(Target.Path());
    if (!Path.isEmpty())
        FClaims.insert(Path);
    QJsonObject Options {{QStringLiteral("dir"), Q(Target.Folder)}};
    if (!Target.Name.empty())
        Options.insert(QStringLiteral("out"), Q(Target.Name));
    const QString Url = Q(URL);
    FEngine.Call(QStringLiteral("aria2.addUri"), {QJsonArray {Url}, Options},
        [this, Url, LocalName, Asked, Target, Path, Answer](const QJsonValue& Result, const QString& Fault) {
            const QString Gid = Result.toString();
            if (!Fault.isEmpty() || Gid.isEmpty()) {
                FClaims.remove(Path);
                const bool Running = FEngine.State() == TEngine::TState::esReady;
                Answer(((Running ? QStringLiteral("aria2 refused the URL: ")
                                 : QStringLiteral("aria2 is not running: "))
                    + (Fault.isEmpty() ? QStringLiteral("no download id") : Fault))
                           .toStdString());
                return;
            }
            // The record names the file when it is not the one asked for.
            std::string Line = Url.toStdString() + '\t' + LocalName;
            if (Target.Name != Asked)
                Line += '\t' + Target.Path();
            if (!FRecord(Line + '\n')) {
                FClaims.remove(Path);
                FEngine.Call(QStringLiteral("aria2.remove"), {Gid}, [](const QJsonValue&, const QString&) {});
                Answer("Cannot record the request");
                return;
            }
            if (!Path.isEmpty())
                FClaimOf.insert(Gid, Path);
            emit Accepted(Gid, Url, Q(Target.Path()));
            FTransfers.Add(Gid, Url, Q(Target.Folder), Path);
            Answer(std::string());
        });
}

void TDownloads::Pause(const QStringList& Gids)
{
    for (const QString& Gid : Gids)
        FEngine.Call(QStringLiteral("aria2.pause"), {Gid}, [](const QJsonValue&, const QString&) {});
}

void TDownloads::Resume(const QStringList& Gids)
{
    for (const QString& Gid : Gids)
        FEngine.Call(QStringLiteral("aria2.unpause"), {Gid}, [](const QJsonValue&, const QString&) {});
}

void TDownloads::Remove(const QStringList& Gids)
{
    for (const QString& Gid : Gids) {
        const TTransfer* T = FTransfers.Find(Gid);
        if (!T)
            continue;
        if (T->Finished()) {
            FEngine.Call(QStringLiteral("aria2.removeDownloadResult"), {Gid},
                [](const QJsonValue&, const QString&) {});
            continue;
        }
        FRemoveWhenStopped.insert(Gid);
        FEngine.Call(QStringLiteral("aria2.remove"), {Gid}, [](const QJsonValue&, const QString&) {});
    }
}

} // namespace lf::fetchwell
