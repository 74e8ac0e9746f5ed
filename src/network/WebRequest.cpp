#include "WebRequest.h"

#include "extract/WebURL.h"
#include "platform/SysUtils.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#ifndef LINKFOLD_VERSION
#error "LINKFOLD_VERSION is the project's version, set by the build"
#endif

namespace lf {

namespace {

// The system's proxy settings, asked for each request, for this manager only.
class TSystemProxies final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& Query) override
    {
        return systemProxyForQuery(Query);
    }
};

std::string Trimmed(std::string_view S)
{
    const std::size_t First = S.find_first_not_of(" \t");
    if (First == std::string_view::npos)
        return std::string();
    return std::string(S.substr(First, S.find_last_not_of(" \t") - First + 1));
}

std::string DurationText(int Ms)
{
    if (Ms % 1000 == 0)
        return std::to_string(Ms / 1000) + (Ms == 1000 ? " second" : " seconds");
    return std::to_string(Ms) + " ms";
}

// HTTP/2 carries no reason phrase: the common ones are known here.
std::string ReasonOf(int Status)
{
    switch (Status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return std::string();
    }
}

} // namespace

TPageLimits& PageLimits()
{
    static TPageLimits Limits;
    return Limits;
}

const char* PageUserAgent()
{
    return "Linkfold/" LINKFOLD_VERSION;
}

QNetworkAccessManager& PageNetwork(QObject* Owner)
{
    auto* Network
        = Owner->findChild<QNetworkAccessManager*>(QStringLiteral("PageNetwork"), Qt::FindDirectChildrenOnly);
    if (!Network) {
        // Its own cookie jar, in memory: cookies last for the run and are never written.
        Network = new QNetworkAccessManager(Owner);
        Network->setObjectName(QStringLiteral("PageNetwork"));
        Network->setProxyFactory(new TSystemProxies);
        Network->setAutoDeleteReplies(false);
    }
    return *Network;
}

QNetworkRequest PageRequest(const QUrl& URL)
{
    QNetworkRequest Request(URL);
    // Redirects are followed by the caller, each checked before it is.
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(PageUserAgent()));
    return Request;
}

std::string WebAddress(const std::string& Address)
{
    const std::optional<TWebURL> URL = ParseWebURL(Address);
    if (!URL || (URL->Scheme() != "http" && URL->Scheme() != "https"))
        return std::string();
    // The serialization is ASCII, hosts in Punycode, as a browser sends it.
    return std::string(URL->HrefWithoutFragment());
}

std::string RedirectRefusal(const std::string& From, const QUrl& To, int Redirects, int MaxRedirects)
{
    const std::string Target = To.toString(QUrl::FullyEncoded).toStdString();
    if (Redirects > MaxRedirects)
        return "more than " + std::to_string(MaxRedirects) + " redirects";
    const QString Scheme = To.scheme();
    if (!To.isValid() || (Scheme != QLatin1String("http") && Scheme != QLatin1String("https")))
        return "refused the redirect to " + Target;
    // A URL asked for over TLS never goes on in the clear.
    if (From.compare(0, 6, "https:") == 0 && Scheme == QLatin1String("http"))
        return "refused the redirect from https to http (" + Target + ")";
    return std::string();
}

std::string CertificateProblems(const QList<QSslError>& Errors)
{
    std::string Problems;
    for (const QSslError& E : Errors) {
        const std::string Text = E.errorString().toStdString();
        if (Problems.find(Text) != std::string::npos)
            continue;
        Problems += (Problems.empty() ? "" : "; ") + Text;
    }
    return Problems;
}

std::string IdleText(int Ms)
{
    return "no data came for " + DurationText(Ms);
}

std::string StatusText(const QNetworkReply& Reply, int Status)
{
    std::string Reason = Reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    if (Reason.empty())
        Reason = ReasonOf(Status);
    return std::to_string(Status) + (Reason.empty() ? "" : " ") + Reason;
}

void SplitContentType(std::string_view Value, std::string& MediaType, std::string& Charset)
{
    MediaType.clear();
    Charset.clear();
    // Headers given twice are joined with commas; the last one counts.
    const std::size_t Comma = Value.rfind(',');
    if (Comma != std::string_view::npos && !Trimmed(Value.substr(Comma + 1)).empty())
        Value = Value.substr(Comma + 1);
    std::size_t At = Value.find(';');
    MediaType = LowerCase(Trimmed(Value.substr(0, At)));
    while (At != std::string_view::npos) {
        const std::size_t Next = Value.find(';', At + 1);
        const std::string_view Param
            = Value.substr(At + 1, Next == std::string_view::npos ? std::string_view::npos : Next - At - 1);
        At = Next;
        const std::size_t Eq = Param.find('=');
        if (Eq == std::string_view::npos || LowerCase(Trimmed(Param.substr(0, Eq))) != "charset")
            continue;
        std::string V = Trimmed(Param.substr(Eq + 1));
        if (V.size() >= 2 && V.front() == '"' && V.back() == '"')
            V = V.substr(1, V.size() - 2);
        Charset = V;
        break;
    }
}

} // namespace lf
