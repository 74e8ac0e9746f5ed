// The transfers that ended (complete, failed, removed), kept across runs in a file of
// the manager's own: one JSON object a line, appended as each transfer ends, read
// whole at start. As a table model it shows the newest first.
#pragma once

#include "Transfers.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QString>

#include <optional>

#include <vector>

namespace lf::fetchwell {

struct THistoryEntry {
    QString URL;
    QString File; // empty when the server never named it
    QString Folder;
    qint64 Size = 0; // 0: not known
    TTransferState State = TTransferState::tsComplete;
    QString Reason;
    qint64 Added = 0; // ms since the epoch; 0: not known
    qint64 Finished = 0;

    QString Name() const;
};

// One line of the file, without its line break; and back (nothing for a line that
// is not an entry).
QByteArray HistoryLine(const THistoryEntry& Entry);
std::optional<THistoryEntry> ParseHistoryLine(QByteArrayView Line);

class THistory : public QAbstractTableModel {
    Q_OBJECT
public:
    // The state last: it takes the room that is left, for a failure's whole reason.
    enum TColumn { hcName, hcFolder, hcSize, hcFinished, hcState, hcCount };

    // File: the history file; it is created when the first entry is written.
    explicit THistory(QString File, QObject* Parent = nullptr);
    ~THistory() override;

    // Reads the file (a missing one is an empty history). Lines that are not entries,
    // such as one cut short by a crash, are skipped and counted in Skipped. False,
    // with the reason in Error, when the file exists but cannot be read.
    bool Load(QString* Error = nullptr);
    int Skipped() const noexcept { return FSkipped; }
    const QString& File() const noexcept { return FFile; }

    // Appends an entry to the file and shows it on top; false, with the reason in
    // Error, when the file cannot be written (the entry is shown all the same).
    bool Add(const THistoryEntry& Entry, QString* Error = nullptr);
    // Takes the entries of these rows out, or all of them, and writes the file anew.
    // Lines that are not entries stay, but for a last one cut short; Clear takes
    // them too. A history that could not be read is never written anew.
    bool Remove(const std::vector<int>& Rows, QString* Error = nullptr);
    bool Clear(QString* Error = nullptr);

    int size() const noexcept { return static_cast<int>(FEntries.size()); }
    // How many entries are of transfers that failed.
    int FailedCount() const;
    // The entry shown at Row (the newest is row 0).
    const THistoryEntry& At(int Row) const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    bool Rewrite(QString* Error);
    bool OpenForAppend(QString* Error);

    QString FFile;
    // Oldest first, as in the file.
    std::vector<THistoryEntry> FEntries;
    int FSkipped = 0;
    // Lines that are not entries (of a later version, say), kept as they were.
    std::vector<QByteArray> FForeign;
    bool FReadable = true;
    int FFd = -1;
    // The file does not end in a line break (cut short by a crash): before the next
    // entry it is cut back to FIntactSize, the end of its last whole line.
    bool FNeedsBreak = false;
    qint64 FIntactSize = 0;
};

} // namespace lf::fetchwell
