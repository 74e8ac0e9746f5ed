/*
 * Checks a list of web URLs with their servers, a limited number at a time in total and per host,
 * and reports one result for each until stopped. Jobs wait in a queue per host, and a list of
 * ready hosts decides which sends next. A job asks with HEAD, falls back to a GET of one byte when
 * the server will not answer that, and goes back to the queue for each redirect. Whatever ends a
 * request must release its slot first and pump the queues afterwards, or waiting jobs would stall.
 */
#include "LinkCheck.h"

#include "network/WebRequest.h"
#include "platform/Ascii.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

namespace lf {

namespace {

// The name and port of a URL's host: the unit the connections are counted by.
std::string HostKey(const QUrl& URL)
{
    // The default port is filled in, so an https URL without a port counts together with one that
    // spells out 443.
    const int Port = URL.port(URL.scheme() == QLatin1String("https") ? 443 : 80);
    return URL.host(QUrl::FullyEncoded).toLower().toStdString() + ":" + std::to_string(Port);
}

std::string Capitalized(std::string Text)
{
    if (!Text.empty())
        Text[0] = AsciiUpper(Text[0]);
    return Text;
}

// The total of a Content-Range ("bytes 0-0/1234", "bytes */1234"), or -1 when unknown.
std::int64_t RangeTotal(const QByteArray& Value)
{
    const qsizetype Slash = Value.lastIndexOf('/');
    if (Slash < 0)
        return -1;
    bool Known = false;
    // A total given as "*" does not parse as a number, which leaves Known false and gives -1.
    const qint64 Total = Value.mid(Slash + 1).trimmed().toLongLong(&Known);
    return Known && Total >= 0 ? Total : -1;
}

// Response also starts from this for links that work, then sets the outcome, type and size itself.
TLinkCheckResult Failure(std::string Status, std::string FinalURL)
{
    TLinkCheckResult Result;
    Result.Status = std::move(Status);
    Result.FinalURL = std::move(FinalURL);
    return Result;
}

} // namespace

TLinkCheckLimits& LinkCheckLimits()
{
    static TLinkCheckLimits Limits;
    return Limits;
}

TLinkCheck::TLinkCheck(QNetworkAccessManager& Network, std::vector<std::string> URLs, QObject* Parent)
    : QObject(Parent)
    , FNetwork(Network)
    , FLimits(LinkCheckLimits())
    , FMaxRedirects(PageLimits().MaxRedirects)
    , FIdleMs(PageLimits().IdleMs)
{
    // Queues and signal handlers know a job by its index here, so the order and size of FJobs must
    // not change afterwards.
    FJobs.resize(URLs.size());
    for (std::size_t I = 0; I < URLs.size(); ++I)
        FJobs[I].URL = std::move(URLs[I]);
}

TLinkCheck::~TLinkCheck()
{
    Stop();
}

void TLinkCheck::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    // Report runs the receiver's slots at once, and one of them may call Stop, hence the test of
    // FStopped in each round.
    for (std::size_t I = 0; I < FJobs.size() && !FStopped; ++I) {
        TJob& J = FJobs[I];
        const std::string Address = WebAddress(J.URL);
        if (Address.empty()) {
            Report(I, Failure("Cannot be checked: not an http or https address", std::string()));
            continue;
        }
        J.Current = QUrl::fromEncoded(QByteArray::fromStdString(Address), QUrl::StrictMode);
        J.Host = HostKey(J.Current);
        Queue(I, false);
    }
    // Sending begins only when every host is queued, so the turns are fair from the first request.
    Pump();
}

void TLinkCheck::Stop()
{
    if (FStopped)
        return;
    FStopped = true;
    for (TJob& J : FJobs)
        if (J.Reply) {
            // Deleting the reply aborts its transfer, without an error signal of its own.
            J.Reply->disconnect(this);
            J.Reply->deleteLater();
            J.Reply = nullptr;
        }
    // FReady points into FHosts, so the two are emptied together.
    FReady.clear();
    FHosts.clear();
    FActive = 0;
}

// First is for a job already begun, after a redirect or a refused HEAD: it goes ahead of those not
// yet tried. The Ready flag keeps a host from standing in FReady twice.
void TLinkCheck::Queue(std::size_t Job, bool First)
{
    THost& H = FHosts[FJobs[Job].Host];
    if (First)
        H.Waiting.push_front(Job);
    else
        H.Waiting.push_back(Job);
    if (!H.Ready && H.Active < FLimits.PerHost) {
        H.Ready = true;
        FReady.push_back(&H);
    }
}

void TLinkCheck::Pump()
{
    // The hosts take turns, so that one with many URLs holds back no other.
    while (!FStopped && FActive < FLimits.Total && !FReady.empty()) {
        THost* H = FReady.front();
        FReady.pop_front();
        H->Ready = false;
        if (H->Waiting.empty() || H->Active >= FLimits.PerHost)
            continue;
        const std::size_t Job = H->Waiting.front();
        H->Waiting.pop_front();
        Send(Job);
        // The host goes to the back of the line. With PerHost 2 and jobs A1, A2, A3 and B1, the
        // order is A1, B1, A2; A3 waits until Release frees a slot of A.
        if (!H->Waiting.empty() && H->Active < FLimits.PerHost) {
            H->Ready = true;
            FReady.push_back(H);
        }
    }
}

void TLinkCheck::Send(std::size_t Job)
{
    TJob& J = FJobs[Job];
    ++FHosts[J.Host].Active;
    ++FActive;
    QNetworkRequest Request = PageRequest(J.Current);
    // The size of the file itself, not of a compressed form of it.
    Request.setRawHeader("Accept-Encoding", "identity");
    // Qt ends a transfer that stays idle this long with OperationCanceledError, which
    // ReplyFinished words as a timeout.
    Request.setTransferTimeout(FIdleMs);
    J.TlsProblem.clear();
    if (J.Ranged) {
        // A server that ignores the range sends the whole file, but the reply is dropped once its
        // headers are in.
        Request.setRawHeader("Range", "bytes=0-0");
        J.Reply = FNetwork.get(Request);
    } else {
        J.Reply = FNetwork.head(Request);
    }
    connect(J.Reply, &QNetworkReply::metaDataChanged, this, [this, Job] { Response(Job); });
    connect(J.Reply, &QNetworkReply::finished, this, [this, Job] { ReplyFinished(Job); });
    // Certificate problems are reported, never ignored: the handshake then fails.
    connect(J.Reply, &QNetworkReply::sslErrors, this,
        [this, Job](const QList<QSslError>& Errors) { FJobs[Job].TlsProblem = CertificateProblems(Errors); });
}

// Gives back the slot counted under J.Host, so it must run before a redirect changes that field.
// Without a reply it does nothing.
void TLinkCheck::Release(std::size_t Job)
{
    TJob& J = FJobs[Job];
    if (!J.Reply)
        return;
    J.Reply->disconnect(this);
    // Deleted, not aborted, as a page load ends its reply: the body is never read.
    J.Reply->deleteLater();
    J.Reply = nullptr;
    --FActive;
    THost& H = FHosts[J.Host];
    --H.Active;
    if (!H.Ready && !H.Waiting.empty()) {
        H.Ready = true;
        FReady.push_back(&H);
    }
}

void TLinkCheck::Response(std::size_t Job)
{
    TJob& J = FJobs[Job];
    QNetworkReply& R = *J.Reply;
    const QVariant Code = R.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!Code.isValid())
        return;
    const int Status = Code.toInt();
    // A 3xx status without a Location, such as 304, is reported as it is.
    if (Status >= 300 && Status < 400 && R.hasRawHeader("Location")) {
        const QUrl To = R.url().resolved(QUrl::fromEncoded(R.rawHeader("Location")));
        const std::string Refusal = RedirectRefusal(
            J.Current.toString(QUrl::FullyEncoded).toStdString(), To, ++J.Redirects, FMaxRedirects);
        // J.Final still holds the last address followed, so a refused target is not reported as
        // the final URL.
        Release(Job);
        if (!Refusal.empty()) {
            Report(Job, Failure(Capitalized(Refusal), J.Final));
        } else {
            J.Current = To;
            J.Final = To.toString(QUrl::FullyEncoded).toStdString();
            J.Host = HostKey(To);
            // The new address may be on another server, so it is tried with HEAD first again.
            J.Ranged = false;
            Queue(Job, true);
        }
        Pump();
        return;
    }
    // The test of Ranged allows one retry per address; a GET answered with 405 is reported.
    if (!J.Ranged && (Status == 405 || Status == 501)) {
        Release(Job);
        J.Ranged = true;
        Queue(Job, true);
        Pump();
        return;
    }
    TLinkCheckResult Result = Failure(StatusText(R, Status), J.Final);
    // A file of no bytes has no first byte to give.
    const bool Alive = (Status >= 200 && Status < 300) || (J.Ranged && Status == 416);
    if (Alive) {
        Result.Outcome = TLinkCheckResult::TOutcome::Alive;
        std::string Charset;
        SplitContentType(R.rawHeader("Content-Type").toStdString(), Result.Type, Charset);
        bool Known = false;
        const qint64 Length = R.header(QNetworkRequest::ContentLengthHeader).toLongLong(&Known);
        // For a partial answer Content-Length counts only the part sent: "bytes 0-0/1234" gives
        // size 1234, not 1.
        if (J.Ranged && R.hasRawHeader("Content-Range"))
            Result.Size = RangeTotal(R.rawHeader("Content-Range"));
        else if (Known && Length >= 0)
            Result.Size = Length;
    } else if (Status == 404 || Status == 410) {
        Result.Outcome = TLinkCheckResult::TOutcome::NotFound;
    }
    Release(Job);
    Report(Job, Result);
    Pump();
}

void TLinkCheck::ReplyFinished(std::size_t Job)
{
    TJob& J = FJobs[Job];
    if (!J.Reply)
        return;
    // An HTTP error status also ends in a network error, but the status says more, so Response
    // judges it.
    if (J.Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        Response(Job);
        return;
    }
    const QNetworkReply::NetworkError Error = J.Reply->error();
    std::string Status;
    // Tested first, because the failed handshake's own error would not name the certificate
    // problem.
    if (!J.TlsProblem.empty()) {
        Status = J.TlsProblem;
    } else if (!J.Ranged && Error == QNetworkReply::RemoteHostClosedError) {
        // Some servers hang up on HEAD: the first byte is asked for instead.
        Release(Job);
        J.Ranged = true;
        Queue(Job, true);
        Pump();
        return;
    } else if (Error == QNetworkReply::OperationCanceledError) {
        Status = Capitalized(IdleText(FIdleMs));
    } else {
        Status = J.Reply->errorString().toStdString();
    }
    // The error text was read above because Release clears J.Reply.
    Release(Job);
    Report(Job, Failure(std::move(Status), J.Final));
    Pump();
}

void TLinkCheck::Report(std::size_t Job, const TLinkCheckResult& Result)
{
    ++FFinished;
    emit Checked(FJobs[Job].URL, Result);
    // Tested after Checked, as a slot may have stopped the check; Done is then not sent.
    if (FFinished == FJobs.size() && !FStopped)
        emit Done();
}

} // namespace lf
