// What every request to a web server shares, for a page and for checking a link: the
// network access of the run, the user agent, the limits, the rule for redirects, and
// the words for what went wrong.
#pragma once

#include <QList>

#include <cstdint>
#include <string>
#include <string_view>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;
class QSslError;
class QUrl;

namespace lf {

// The limits of a page load, and of a link check's requests (MaxBytes is a page's only).
// The defaults are what the user gets; tests make them smaller.
struct TPageLimits {
    int MaxRedirects = 10;
    int IdleMs = 30000; // without any data from the server
    std::int64_t MaxBytes = std::int64_t(256) << 20; // of the body as decoded
};
// The limits the next loads and checks take.
TPageLimits& PageLimits();

// The network access of the run: cookies kept in memory only, the system's proxy
// settings. Made on first use, a child of Owner.
QNetworkAccessManager& PageNetwork(QObject* Owner);

// The user agent every request sends: "Linkfold/" and the version.
const char* PageUserAgent();

// A request for URL with the user agent set and redirects left to the caller, which
// checks each with RedirectRefusal.
QNetworkRequest PageRequest(const QUrl& URL);
// The address as a request names it (ASCII, hosts in Punycode, no fragment), or empty
// when it is not an http or https address.
std::string WebAddress(const std::string& Address);
// Why a redirect from From to To, the Redirects-th, is not followed ("more than 10
// redirects", "refused the redirect from https to http (...)"), or empty when it is.
std::string RedirectRefusal(const std::string& From, const QUrl& To, int Redirects, int MaxRedirects);
// The certificate problems of a TLS handshake, each named once, as Qt words them.
std::string CertificateProblems(const QList<QSslError>& Errors);
// "no data came for 30 seconds".
std::string IdleText(int Ms);
// The status line of a response: "404 Not Found", the reason filled in where HTTP/2
// carries none.
std::string StatusText(const QNetworkReply& Reply, int Status);

// The media type and charset of a Content-Type value: "text/html; charset=UTF-8" gives
// "text/html" and "UTF-8".
void SplitContentType(std::string_view Value, std::string& MediaType, std::string& Charset);

} // namespace lf
