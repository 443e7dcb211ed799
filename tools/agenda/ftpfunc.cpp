#include "tools/agenda/ftpfunc.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace rudivi::agenda {

QString FtpRootDir;
const QString FtpOldExt = QStringLiteral(".old");

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using TCurl = std::unique_ptr<CURL, TCurlDeleter>;
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

bool HasControlCharacter(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The root folder's parts and the name's parts, each percent-encoded.
QByteArray EncodedPath(const QString& name)
{
    QStringList parts = FtpRootDir.split(u'/', Qt::SkipEmptyParts);
    parts += name.split(u'/', Qt::SkipEmptyParts);
    QByteArray path;
    for (const QString& part : parts)
        path += '/' + QUrl::toPercentEncoding(part);
    return path;
}

// The command argument of a name below the root (sent raw on the control
// connection, so it must hold no control character).
QByteArray CommandPath(const QString& name)
{
    QStringList parts = FtpRootDir.split(u'/', Qt::SkipEmptyParts);
    parts += name.split(u'/', Qt::SkipEmptyParts);
    return parts.join(u'/').toUtf8();
}

// A handle for one operation on the path below the root; nothing when an
// argument cannot be sent safely.
TCurl OpenHandle(const TFtpLogin& login, int timeoutMs, const QString& path, bool folder)
{
    if (HasControlCharacter(login.host) || HasControlCharacter(FtpRootDir) || HasControlCharacter(path) ||
        login.host.isEmpty())
        return nullptr;
    InitCurlOnce();
    TCurl curl(curl_easy_init());
    if (!curl)
        return nullptr;
    QByteArray url = "ftp://" + QUrl::toPercentEncoding(login.host, "[]:") + ':' + login.port.toUtf8() +
                     EncodedPath(path);
    if (folder)
        url += '/';
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((timeoutMs + 999) / 1000));
    // A transfer that stalls for the time-out ends.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeoutMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    if (!login.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, login.user.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, login.password.toUtf8().constData());
    }
    return curl;
}

bool Perform(CURL* c) { return curl_easy_perform(c) == CURLE_OK; }

struct TSink {
    QByteArray* bytes;
    qsizetype limit;
};

size_t WriteBounded(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TSink*>(user);
    const size_t n = size * count;
    if (sink->bytes->size() + static_cast<qsizetype>(n) > sink->limit)
        return 0; // past the bound: the transfer fails
    sink->bytes->append(data, static_cast<qsizetype>(n));
    return n;
}

struct TSource {
    const QByteArray* bytes;
    qsizetype position;
};

size_t ReadSource(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<TSource*>(user);
    const qsizetype left = source->bytes->size() - source->position;
    const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
    std::memcpy(buffer, source->bytes->constData() + source->position, static_cast<size_t>(n));
    source->position += n;
    return static_cast<size_t>(n);
}

} // namespace

bool FtpCheckLogin(const TFtpLogin& login, int timeoutMs)
{
    TCurl curl = OpenHandle(login, timeoutMs, QString(), true);
    if (!curl)
        return false;
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    return Perform(curl.get());
}

bool FtpCreateDir(const TFtpLogin& login, int timeoutMs, const QString& folder)
{
    if (HasControlCharacter(folder))
        return false;
    // The command runs in the login folder, before any folder change.
    TCurl curl = OpenHandle(login, timeoutMs, QString(), true);
    if (!curl)
        return false;
    TSlist commands(curl_slist_append(nullptr, ("MKD " + CommandPath(folder)).constData()));
    curl_easy_setopt(curl.get(), CURLOPT_QUOTE, commands.get());
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    return Perform(curl.get());
}

bool FtpPutStream(const TFtpLogin& login, int timeoutMs, const QString& remoteName, const QByteArray& stream)
{
    TCurl curl = OpenHandle(login, timeoutMs, remoteName, false);
    if (!curl)
        return false;
    TSource source{&stream, 0};
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadSource);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &source);
    curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(stream.size()));
    return Perform(curl.get());
}

bool FtpGetStream(const TFtpLogin& login, int timeoutMs, int mode, const QString& remoteName, QByteArray& stream)
{
    stream.clear();
    TCurl curl = OpenHandle(login, timeoutMs, remoteName, false);
    if (!curl)
        return false;
    QByteArray received;
    TSink sink{&received, kFtpMaxFile};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBounded);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    // After the retrieval, in the file's folder: delete it (0), or keep it
    // under the ".old" name (2).
    const QString file = remoteName.mid(remoteName.lastIndexOf(u'/') + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    const QByteArray oldName = ((dot < 0 ? file : file.left(dot)) + FtpOldExt).toUtf8();
    TSlist after;
    if (mode == 0) {
        after.reset(curl_slist_append(nullptr, ("DELE " + file.toUtf8()).constData()));
    } else if (mode == 2) {
        curl_slist* list = curl_slist_append(nullptr, ("*DELE " + oldName).constData());
        list = curl_slist_append(list, ("RNFR " + file.toUtf8()).constData());
        list = curl_slist_append(list, ("RNTO " + oldName).constData());
        after.reset(list);
    }
    if (after)
        curl_easy_setopt(curl.get(), CURLOPT_POSTQUOTE, after.get());
    if (!Perform(curl.get()))
        return false;
    stream = received;
    return true;
}

void FtpListFiles(const TFtpLogin& login, int timeoutMs, QStringList& list, const QString& mask,
                  const QString& folder)
{
    list.clear();
    TCurl curl = OpenHandle(login, timeoutMs, folder, true);
    if (!curl)
        return;
    QByteArray received;
    TSink sink{&received, kFtpMaxFile};
    curl_easy_setopt(curl.get(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBounded);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    if (!Perform(curl.get()))
        return;
    list = ListedNames(received, mask);
}

QStringList ListedNames(const QByteArray& listing, const QString& mask)
{
    QStringList names;
    for (QString entry : QString::fromUtf8(listing).split(u'\n')) {
        entry.remove(u'\r');
        if (entry.isEmpty() || !MatchesMask(entry, mask))
            continue;
        names << entry.mid(entry.lastIndexOf(u'/') + 1);
    }
    return names;
}

bool MatchesMask(const QString& name, const QString& mask)
{
    // Iterative wildcard match with one back-track point for the last "*".
    qsizetype n = 0, m = 0, star = -1, mark = 0;
    auto same = [](QChar a, QChar b) { return a.toCaseFolded() == b.toCaseFolded(); };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || (mask[m] != u'*' && same(mask[m], name[n])))) {
            ++n, ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            star = m++;
            mark = n;
        } else if (star >= 0) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace rudivi::agenda
