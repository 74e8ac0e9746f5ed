// One web page fetched by its address for an import: the body in one buffer, the final
// address after redirects, the transport's charset, and the limits that keep a broken
// or hostile server from holding the window or its memory.
#pragma once

#include "network/WebRequest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace lf {

class TPageLoad : public QObject {
    Q_OBJECT
public:
    enum class TState {
        Loading,
        Loaded, // Body, FinalURL and Charset are the page's
        NotHTML, // the server answers with something else; ContentType says what
        Failed, // Error says why
        Cancelled,
    };

    TPageLoad(QNetworkAccessManager& Network, std::string Address, QObject* Parent = nullptr);
    ~TPageLoad() override;

    // Sends the request; Done comes once the state is no longer Loading (not for Cancel).
    void Start();
    // Stops the load; nothing of it is kept.
    void Cancel();

    TState State() const noexcept { return FState; }
    const std::string& Address() const noexcept { return FAddress; }
    // The address after the redirects followed so far.
    const std::string& FinalURL() const noexcept { return FFinalURL; }
    // The media type of the response, in lower case, without its parameters.
    const std::string& ContentType() const noexcept { return FContentType; }
    const std::string& Charset() const noexcept { return FCharset; }
    const std::string& Error() const noexcept { return FError; }
    std::int64_t Received() const noexcept { return FBody.size(); }
    // The body; the caller may take it or free it once the load is done.
    QByteArray& Body() noexcept { return FBody; }

signals:
    // Bytes of the body received so far, and its size when the server gave it (else 0).
    void Progress(qint64 Received, qint64 Total);
    void Done();

private:
    void MetaDataChanged();
    void ReadyRead();
    void Request(const QUrl& URL);
    void Redirect(const QUrl& URL);
    void Finished();
    void Fail(const std::string& Message);
    void End(TState State);
    void Stop();

    QNetworkAccessManager& FNetwork;
    QPointer<QNetworkReply> FReply;
    TPageLimits FLimits;
    std::string FAddress;
    std::string FFinalURL;
    std::string FContentType;
    std::string FCharset;
    std::string FError;
    std::string FTlsProblem;
    QByteArray FBody;
    std::int64_t FTotal = 0;
    QTimer FIdle;
    int FRedirects = 0;
    bool FRedirecting = false; // the response is a redirect, its body of no use
    TState FState = TState::Loading;
};

// How much of a page has come, for the status bar: "16.4 of 50.0 MB" (or kB below a
// megabyte) when its size is known, else "16,383,781 bytes"; empty before anything.
std::string LoadedText(std::int64_t Received, std::int64_t Total);
// Whether a media type is read as a page: HTML, XHTML, or none given.
bool IsPageType(const std::string& MediaType);

} // namespace lf
