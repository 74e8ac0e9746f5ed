#include "PageLoad.h"

#include "platform/SysUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include <algorithm>

namespace lf {

namespace {

std::string SizeText(std::int64_t Bytes)
{
    if (Bytes >= (1 << 20) && Bytes % (1 << 20) == 0)
        return std::to_string(Bytes >> 20) + " MB";
    if (Bytes >= 1024 && Bytes % 1024 == 0)
        return std::to_string(Bytes >> 10) + " KB";
    return std::to_string(Bytes) + " bytes";
}

// Bytes in Unit with one decimal, rounded half up: 16,383,781 in MB as "16.4".
std::string Decimal(std::int64_t Bytes, std::int64_t Unit)
{
    const std::int64_t Tenths = (Bytes + Unit / 20) / (Unit / 10);
    return std::to_string(Tenths / 10) + "." + std::to_string(Tenths % 10);
}

} // namespace

std::string LoadedText(std::int64_t Received, std::int64_t Total)
{
    if (Total <= 0)
        return Received > 0 ? GroupedDigits(Received) + " bytes" : std::string();
    // The unit of the whole, for both; a size that would read "1000.0 kB" is a megabyte.
    const bool Mega = Total >= 999950;
    const std::int64_t Unit = Mega ? 1000000 : 1000;
    return Decimal(Received, Unit) + " of " + Decimal(Total, Unit) + (Mega ? " MB" : " kB");
}

bool IsPageType(const std::string& MediaType)
{
    return MediaType.empty() || MediaType == "text/html" || MediaType == "application/xhtml+xml";
}

TPageLoad::TPageLoad(QNetworkAccessManager& Network, std::string Address, QObject* Parent)
    : QObject(Parent)
    , FNetwork(Network)
    , FLimits(PageLimits())
    , FAddress(std::move(Address))
{
    FIdle.setSingleShot(true);
    FIdle.setInterval(FLimits.IdleMs);
    connect(&FIdle, &QTimer::timeout, this,
        [this] { Fail("Cannot open " + FAddress + ": " + IdleText(FLimits.IdleMs)); });
}

TPageLoad::~TPageLoad()
{
    Stop();
}

void TPageLoad::Start()
{
    FFinalURL = WebAddress(FAddress);
    if (FFinalURL.empty()) {
        Fail("Cannot open " + FAddress + ": not an http or https address");
        return;
    }
    Request(QUrl::fromEncoded(QByteArray::fromStdString(FFinalURL), QUrl::StrictMode));
}

void TPageLoad::Request(const QUrl& URL)
{
    QNetworkRequest Request = PageRequest(URL);
    Request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.8");
    // The size of what is decoded is held to the limit here; a well-compressed page is no
    // bomb.
    Request.setDecompressedSafetyCheckThreshold(-1);
    FRedirecting = false;
    FTotal = 0;
    FReply = FNetwork.get(Request);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &TPageLoad::MetaDataChanged);
    connect(FReply, &QNetworkReply::readyRead, this, &TPageLoad::ReadyRead);
    connect(FReply, &QNetworkReply::finished, this, &TPageLoad::Finished);
    connect(FReply, &QNetworkReply::downloadProgress, this, [this] { FIdle.start(); });
    connect(FReply, &QNetworkReply::encrypted, this, [this] { FIdle.start(); });
    // Certificate problems are reported, never ignored: the handshake then fails.
    connect(FReply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& Errors) {
        FTlsProblem = "Cannot open " + FAddress + ": the certificate of "
            + FReply->url().host(QUrl::FullyEncoded).toStdString()
            + " is not trusted: " + CertificateProblems(Errors);
    });
    FIdle.start();
}

void TPageLoad::Cancel()
{
    if (FState != TState::Loading)
        return;
    FState = TState::Cancelled;
    Stop();
    FBody = QByteArray();
}

void TPageLoad::Stop()
{
    FIdle.stop();
    if (!FReply)
        return;
    disconnect(FReply, nullptr, this, nullptr);
    // Deleted, not aborted: deleting stops the transfer all the same, while abort() sets
    // an error of its own, and the one the network thread may have queued already (an
    // HTTP error status comes after the headers) would then make Qt warn.
    FReply->deleteLater();
    FReply = nullptr;
}

void TPageLoad::End(TState State)
{
    if (FState != TState::Loading)
        return;
    FState = State;
    Stop();
    if (State != TState::Loaded)
        FBody = QByteArray();
    emit Done();
}

void TPageLoad::Fail(const std::string& Message)
{
    if (FState != TState::Loading)
        return;
    FError = Message;
    End(TState::Failed);
}

void TPageLoad::Redirect(const QUrl& URL)
{
    const std::string Refusal = RedirectRefusal(FFinalURL, URL, ++FRedirects, FLimits.MaxRedirects);
    if (!Refusal.empty()) {
        Fail("Cannot open " + FAddress + ": " + Refusal);
        return;
    }
    FFinalURL = URL.toString(QUrl::FullyEncoded).toStdString();
    FReply->disconnect(this);
    FReply->deleteLater();
    FReply = nullptr;
    Request(URL);
}

void TPageLoad::MetaDataChanged()
{
    FIdle.start();
    const int Status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect is followed or refused once it is over.
    FRedirecting = Status >= 300 && Status < 400 && FReply->hasRawHeader("Location");
    if (FRedirecting)
        return;
    if (Status < 200 || Status >= 300) {
        Fail("Cannot open " + FAddress + ": " + StatusText(*FReply, Status));
        return;
    }
    SplitContentType(FReply->rawHeader("Content-Type").toStdString(), FContentType, FCharset);
    if (!IsPageType(FContentType)) {
        End(TState::NotHTML);
        return;
    }
    bool Known = false;
    const qint64 Length = FReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&Known);
    if (Known && Length > FLimits.MaxBytes && !FReply->hasRawHeader("Content-Encoding")) {
        Fail("Cannot open " + FAddress + ": the page is larger than " + SizeText(FLimits.MaxBytes));
        return;
    }
    // The body in one block when its size is known: no copies as it grows.
    if (Known && Length > 0 && !FReply->hasRawHeader("Content-Encoding")) {
        FBody.reserve(Length);
        FTotal = Length;
    }
}

void TPageLoad::ReadyRead()
{
    if (FState != TState::Loading || !FReply)
        return;
    FIdle.start();
    if (FRedirecting) {
        FReply->readAll();
        return;
    }
    const qint64 Available = FReply->bytesAvailable();
    if (Available <= 0)
        return;
    if (FBody.size() + Available > FLimits.MaxBytes) {
        Fail("Cannot open " + FAddress + ": the page is larger than " + SizeText(FLimits.MaxBytes));
        return;
    }
    const qsizetype Old = FBody.size();
    if (FBody.capacity() < Old + Available)
        FBody.reserve(std::max<qsizetype>(Old + Available, FBody.capacity() * 2));
    FBody.resize(Old + Available);
    const qint64 Got = FReply->read(FBody.data() + Old, Available);
    FBody.resize(Old + std::max<qint64>(Got, 0));
    emit Progress(FBody.size(), FTotal);
}

void TPageLoad::Finished()
{
    if (FState != TState::Loading || !FReply)
        return;
    const QNetworkReply::NetworkError Error = FReply->error();
    if (!FTlsProblem.empty()) {
        Fail(FTlsProblem);
        return;
    }
    if (FRedirecting) {
        Redirect(FReply->url().resolved(QUrl::fromEncoded(FReply->rawHeader("Location"))));
        return;
    }
    if (Error != QNetworkReply::NoError) {
        Fail("Cannot open " + FAddress + ": " + FReply->errorString().toStdString());
        return;
    }
    ReadyRead();
    if (FState != TState::Loading)
        return;
    const int Status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (Status < 200 || Status >= 300) {
        Fail("Cannot open " + FAddress + ": " + StatusText(*FReply, Status));
        return;
    }
    End(TState::Loaded);
}

} // namespace lf
