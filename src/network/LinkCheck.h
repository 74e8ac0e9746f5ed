// Checking many URLs with their servers at once, without downloading them: a HEAD
// request each (a GET of the first byte where HEAD is refused), redirects followed as
// a page load follows them, a few connections a host at a time.
#pragma once

#include "rows/LinkCheckResult.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace lf {

// How many requests are in flight at most: to one host (its name and port), and in all.
struct TLinkCheckLimits {
    int PerHost = 6;
    int Total = 32;
};

class TLinkCheck : public QObject {
    Q_OBJECT
public:
    // Checks each of URLs once; the redirect and idle limits are PageLimits' at this time.
    TLinkCheck(QNetworkAccessManager& Network, std::vector<std::string> URLs, QObject* Parent = nullptr);
    ~TLinkCheck() override;

    // Sends the first requests; URLs that cannot be checked are answered at once.
    void Start();
    // Aborts the requests in flight and sends no more; what was found so far stays told.
    void Stop();

    std::size_t Count() const noexcept { return FJobs.size(); }
    std::size_t Finished() const noexcept { return FFinished; }
    bool Running() const noexcept { return FStarted && !FStopped && FFinished < FJobs.size(); }

signals:
    // One URL's result, as soon as it is known.
    void Checked(const std::string& URL, const lf::TLinkCheckResult& Result);
    // Every URL has been checked (not after Stop).
    void Done();

private:
    struct TJob {
        std::string URL; // as given
        QUrl Current; // what the next request asks for
        std::string Final; // where the redirects have led, empty before one
        std::string Host; // the key of Current's host
        std::string TlsProblem;
        QPointer<QNetworkReply> Reply; // the network access may go first as the window closes
        int Redirects = 0;
        bool Ranged = false; // a GET of the first byte, for a server that refuses HEAD
    };
    struct THost {
        std::deque<std::size_t> Waiting;
        int Active = 0;
        bool Ready = false; // in FReady
    };

    void Queue(std::size_t Job, bool First);
    void Pump();
    void Send(std::size_t Job);
    void Response(std::size_t Job);
    void ReplyFinished(std::size_t Job);
    // Ends the job's current request; the slot of its host is free again.
    void Release(std::size_t Job);
    void Report(std::size_t Job, const TLinkCheckResult& Result);

    QNetworkAccessManager& FNetwork;
    std::vector<TJob> FJobs;
    std::unordered_map<std::string, THost> FHosts;
    std::deque<THost*> FReady; // hosts with waiting jobs and a free slot, in turn
    TLinkCheckLimits FLimits;
    int FMaxRedirects;
    int FIdleMs;
    int FActive = 0;
    std::size_t FFinished = 0;
    bool FStarted = false;
    bool FStopped = false;
};

// The limits of the checks started from now on. Tests make them smaller.
TLinkCheckLimits& LinkCheckLimits();

} // namespace lf
