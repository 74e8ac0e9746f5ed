// The transfers the engine knows, as a table model: one row per download, kept up
// to date from aria2's status lists, and a signal for every change of state.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace lf::fetchwell {

enum class TTransferState { tsWaiting, tsActive, tsPaused, tsComplete, tsFailed, tsRemoved };

// "waiting", "active", ... as the headless mode prints them; and back.
const char* StateName(TTransferState State);
std::optional<TTransferState> StateFromName(QStringView Name);
// "Complete", "Failed: reason", ... as the lists show a state.
QString StateText(TTransferState State, const QString& Reason);

struct TTransfer {
    QString Gid;
    QString URL;
    QString Path; // the file; empty while the server has not named it
    QString Folder;
    qint64 Total = 0; // 0: not known yet
    qint64 Done = 0;
    qint64 Speed = 0; // bytes a second
    TTransferState State = TTransferState::tsWaiting;
    QString Reason; // aria2's, when it failed
    qint64 Added = 0; // when the manager took it or first saw it, ms since the epoch

    QString Name() const;
    bool Finished() const noexcept
    {
        return State == TTransferState::tsComplete || State == TTransferState::tsFailed
            || State == TTransferState::tsRemoved;
    }
};

// "0 B", "512 B", "1.5 KiB", "12.0 MiB": units of 1024, one decimal from KiB on. Every
// size and speed the manager shows (lists, status bar, notifications) comes from here.
QString FormatBytes(qint64 Bytes);
// "0:07", "12:34", "1:02:03"; empty for a negative time (not known).
QString FormatDuration(qint64 Seconds);

class TTransfers : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { tcName, tcFolder, tcSize, tcProgress, tcSpeed, tcTimeLeft, tcState, tcCount };
    // The row's gid, for the views' commands.
    static constexpr int GidRole = Qt::UserRole + 1;
    // The done part of the progress column in thousandths, -1 when the size is not known.
    static constexpr int ProgressRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // A download that aria2 just took, shown before its first status arrives.
    void Add(const QString& Gid, const QString& URL, const QString& Folder, const QString& Path);
    // aria2's lists (tellStatus objects). A row that was listed once and is no longer
    // listed (its result was removed) goes.
    void Update(const QJsonArray& Downloads);

    // aria2 ended on its own (see TEngine::Lost). Restarting: the next lists come from
    // the new aria2, and a transfer that was under way and is missing from the first of
    // them failed, with Why in its reason. Otherwise every unfinished transfer failed.
    void EngineLost(const QString& Why, bool Restarting);
    // Takes a finished transfer off the list (into the history, say); aria2's lists
    // do not bring it back.
    void Drop(const QString& Gid);

    const TTransfer* Find(const QString& Gid) const;
    const TTransfer& At(int Row) const { return FRows[static_cast<std::size_t>(Row)]; }

signals:
    void StateChanged(const lf::fetchwell::TTransfer& Transfer);

private:
    struct TRow : TTransfer {
        bool Listed = false;
        bool BeforeRestart = false; // unfinished when aria2 ended; not listed since
    };
    void Reindex();
    void MarkFailed(int Row, const QString& Reason);
    std::vector<TRow> FRows;
    QHash<QString, int> FIndex;
    QSet<QString> FDropped;
    QString FLostWhy; // not empty until the first list after a restart
};

} // namespace lf::fetchwell
