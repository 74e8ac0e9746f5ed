// The downloading mode's part of a request: where the file goes, the hand-over to
// aria2, the record, and the commands on transfers that the window offers.
#pragma once

#include "Engine.h"
#include "History.h"
#include "Transfers.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>

namespace lf::fetchwell {

class TDownloads : public QObject {
    Q_OBJECT
public:
    using TRecord = std::function<bool(const std::string& Line)>;
    using TAnswer = std::function<void(const std::string& Reply)>;

    // LocalDir: the absolute default folder. Record writes one line of the record.
    // History, when given, takes each transfer that ends off the list (and out of
    // aria2's results).
    TDownloads(TEngine& Engine, TTransfers& Transfers, std::string LocalDir, TRecord Record,
        THistory* History = nullptr, QObject* Parent = nullptr);

    // Takes a request whose URL the manager accepts: Answer gets empty text once aria2
    // has the download (its gid), or the reason it was not taken. Never waits for
    // the download itself.
    void Take(const std::string& URL, const std::string& LocalName, const TAnswer& Answer);

    void Pause(const QStringList& Gids);
    void Resume(const QStringList& Gids);
    // Takes transfers off the list (a running one is stopped first); files stay.
    void Remove(const QStringList& Gids);

    TEngine& Engine() noexcept { return FEngine; }
    TTransfers& Transfers() noexcept { return FTransfers; }
    THistory* History() noexcept { return FHistory; }
    // The default folder for requests without an absolute local name.
    void SetLocalDir(const std::string& LocalDir) { FLocalDir = LocalDir; }
    const std::string& LocalDir() const noexcept { return FLocalDir; }

signals:
    // A request taken: its gid, its URL and the file (the folder and "/" when the
    // server names the file).
    void Accepted(const QString& Gid, const QString& URL, const QString& Path);
    // A transfer ended (complete, failed or removed); after the history has it.
    void Ended(const lf::fetchwell::TTransfer& Transfer);
    // The history file could not be written.
    void HistoryFault(const QString& Fault);

private:
    bool Taken(const std::string& Path) const;
    void Release(const QString& Gid);

    TEngine& FEngine;
    TTransfers& FTransfers;
    std::string FLocalDir;
    TRecord FRecord;
    THistory* FHistory;
    // Files promised to downloads that aria2 may not have created yet.
    QSet<QString> FClaims;
    QHash<QString, QString> FClaimOf; // gid -> file
    QSet<QString> FRemoveWhenStopped;
    // Results to forget and rows to drop, a batch at a time: a busy manager has many.
    QStringList FForget;
    QTimer FForgetTimer;
};

} // namespace lf::fetchwell
