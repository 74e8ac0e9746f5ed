// The topic WWW_OpenURL on the session bus: each request checked, then recorded
// (recording mode) or handed to the downloads (downloading mode) and answered once
// that is settled, while the manager goes on serving other requests.
#pragma once

#include <QDBusVirtualObject>

#include <optional>
#include <string>
#include <string_view>

namespace lf::fetchwell {

class TDownloads;

// The record: one line per request taken, written at once.
class TRecordFile {
public:
    explicit TRecordFile(int Fd)
        : FFd(Fd)
    {
    }
    bool Write(std::string_view Line);

private:
    int FFd;
};

struct TConversationOptions {
    std::string ErrorText; // answer well-formed requests with this when not empty
    bool NoReply = false;
    int ReplyDelayMs = 0; // how long each answer waits, as a slow manager's would
};

class TConversation : public QDBusVirtualObject {
public:
    // Downloads: null in recording mode.
    TConversation(TConversationOptions Options, TRecordFile& Record, TDownloads* Downloads);

    QString introspect(const QString& Path) const override;
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override;

    // The answer to an item that can be given at once, or nothing when the item is
    // a request to take (it is well formed, for a URL the manager downloads).
    static std::optional<std::string> Refusal(std::string_view Item);

private:
    TConversationOptions FOptions;
    TRecordFile& FRecord;
    TDownloads* FDownloads;
};

} // namespace lf::fetchwell
