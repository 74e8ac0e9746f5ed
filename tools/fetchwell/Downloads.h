// The downloading mode's part of a request: where the file goes, the hand-over to
// aria2, the record, and the commands on transfers that the window offers.
#pragma once

#include "Engine.h"
#include "Transfers.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <string>

namespace lf::fetchwell {

class TDownloads : public QObject {
    Q_OBJECT
public:
    using TRecord = std::function<bool(const std::string& Line)>;
    using TAnswer = std::function<void(const std::string& Reply)>;

    // LocalDir: the absolute default folder. Record writes one line of the record.
    TDownloads(TEngine& Engine, TTransfers& Transfers, std::string LocalDir, TRecord Record,
        QObject* Parent = nullptr);

    // Takes a request whose URL the manager accepts: Answer gets empty text once aria2
    // has the download (its gid), or the reason it was not taken. Never waits for
    // the download itself.
    void Take(const std::string& URL, const std::string& LocalName, TAnswer Answer);

    void Pause(const QStringList& Gids);
    void Resume(const QStringList& Gids);
    // Takes transfers off the list (a running one is stopped first); files stay.
    void Remove(const QStringList& Gids);

    TEngine& Engine() noexcept { return FEngine; }
    TTransfers& Transfers() noexcept { return FTransfers; }

signals:
    // A request taken: its gid, its URL and the file (the folder and "/" when the
    // server names the file).
    void Accepted(const QString& Gid, const QString& URL, const QString& Path);

private:
    bool Taken(const std::string& Path) const;
    void Release(const QString& Gid);

    TEngine& FEngine;
    TTransfers& FTransfers;
    std::string FLocalDir;
    TRecord FRecord;
    // Files promised to downloads that aria2 may not have created yet.
    QSet<QString> FClaims;
    QHash<QString, QString> FClaimOf; // gid -> file
    QSet<QString> FRemoveWhenStopped;
};

} // namespace lf::fetchwell
