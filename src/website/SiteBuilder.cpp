#include "SiteBuilder.h"

#include "DateText.h"
#include "NumberKey.h"
#include "PageTemplate.h"
#include "Slug.h"
#include "SoldFlag.h"
#include "WebEscape.h"

#include <QColor>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Brands offered in the filter: the most common ones, so that a catalog of odd spellings keeps the page small.
constexpr int kMaxBrands = 300;
// Cards at the top of a page whose pictures load at once (the rest load as the buyer scrolls).
constexpr int kEagerCards = 4;
// Longest text of a card, a brand or a search entry.
constexpr qsizetype kCardText = 80;
// Page numbers linked on each side of the current one.
constexpr int kPageWindow = 2;

QString asset(const QString& name)
{
    QFile file(QStringLiteral(":/website/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QString field(const VehicleRecord& record, VehicleField which)
{
    const std::optional<QString>& value = record[which];
    return value ? value->trimmed() : QString();
}

// Appends the text as QString::simplified() gives it: blanks at the ends removed, each run of blanks inside made one
// space.
void appendSimplified(QString& out, QStringView text)
{
    bool blank = false;
    const qsizetype start = out.size();
    for (const QChar c : text) {
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && out.size() != start) {
            out += u' ';
        }
        blank = false;
        out += c;
    }
}

// The parts that are not blank, each simplified, joined by the separator.
QString joined(std::initializer_list<QStringView> parts, QStringView separator)
{
    qsizetype size = 0;
    for (const QStringView part : parts) {
        size += part.size() + separator.size();
    }
    QString out;
    out.reserve(size);
    for (const QStringView part : parts) {
        const qsizetype before = out.size();
        if (before != 0) {
            out += separator;
        }
        const qsizetype start = out.size();
        appendSimplified(out, part);
        if (out.size() == start) {
            out.truncate(before);
        }
    }
    return out;
}

// A path under img/ made of bare names, at most as deep as a gallery preview ("galeria/480/x.jpg"); anything
// that could point elsewhere is refused.
bool isPicturePath(const QString& path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() > 3) {
        return false;
    }
    for (const QString& name : parts) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            return false;
        }
        for (const QChar c : name) {
            if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) {
                return false;
            }
        }
    }
    return true;
}

// The link to a picture from the site's folder: each part of its path escaped on its own.
QString pictureUrl(const QString& path)
{
    // The usual name needs no escape (unreserved ASCII and the folders' "/"): the same text.
    const bool plain = std::all_of(path.cbegin(), path.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
               u == u'.' || u == u'_' || u == u'~' || u == u'/';
    });
    if (plain) {
        return QStringLiteral("img/") + path;
    }
    QString url = QStringLiteral("img");
    for (const QString& name : path.split(u'/')) {
        url += u'/' + WebEscape::urlComponent(name);
    }
    return url;
}

// White or black, whichever reads better on the accent colour.
QString textOn(const QString& accent)
{
    const QColor color = QColor::fromString(accent);
    const auto linear = [](double channel) {
        channel /= 255.0;
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(color.red()) + 0.7152 * linear(color.green()) + 0.0722 * linear(color.blue());
    const double onWhite = 1.05 / (luminance + 0.05);
    const double onBlack = (luminance + 0.05) / 0.05;
    return onWhite >= onBlack ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
}

bool isEmailAddress(const QString& text)
{
    static const QRegularExpression email(QStringLiteral("^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    return email.match(text).hasMatch();
}

// The date as "dd/MM/yyyy".
QString dayText(const QDate& date)
{
    if (date.year() < 1000 || date.year() > 9999) {
        return date.toString(QStringLiteral("dd/MM/yyyy"));
    }
    const char16_t text[] = {char16_t(u'0' + date.day() / 10),
                             char16_t(u'0' + date.day() % 10),
                             u'/',
                             char16_t(u'0' + date.month() / 10),
                             char16_t(u'0' + date.month() % 10),
                             u'/',
                             char16_t(u'0' + date.year() / 1000),
                             char16_t(u'0' + date.year() / 100 % 10),
                             char16_t(u'0' + date.year() / 10 % 10),
                             char16_t(u'0' + date.year() % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// Whether two texts are equal, without reading them when they share their data (an unchanged catalog hands the
// builder the same strings again).
bool sameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool sameVehicle(const SiteVehicle& a, const SiteVehicle& b)
{
    for (std::size_t i = 0; i < a.record.values.size(); ++i) {
        const std::optional<QString>& x = a.record.values[i];
        const std::optional<QString>& y = b.record.values[i];
        if (x.has_value() != y.has_value() || (x && !sameText(*x, *y))) {
            return false;
        }
    }
    const bool samePictures = (a.pictures.constData() == b.pictures.constData() &&
                               a.pictures.size() == b.pictures.size()) ||
                              a.pictures == b.pictures;
    return samePictures && a.soldSince == b.soldSince;
}

// The bytes with the first occurrence of from (if any) made to.
void appendReplacingFirst(QByteArray& out, const QByteArray& bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = from.isEmpty() ? -1 : bytes.indexOf(from);
    if (at < 0) {
        out += bytes;
        return;
    }
    out.append(bytes.constData(), at);
    out += to;
    out.append(bytes.constData() + at + from.size(), bytes.size() - at - from.size());
}

// The bytes of many files kept for long, made by one thread: each file shares a large block with the ones made
// after it rather than having an allocation of its own, so that making a whole site costs a few allocations, and
// the memory is asked for in large pages (the system's small pages cost a fault each, tens of thousands for a
// site). Each file is an ordinary QByteArray holding a share of its block; the block goes with the last of them.
// Memory of a whole site, asked for in large pages where the system has them: advice only, where it has none the
// memory has small ones.
void adviseLargePages(const void* start, qsizetype size)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr kLarge = quintptr(2) << 20;
    const quintptr first = (quintptr(start) + kLarge - 1) & ~(kLarge - 1);
    const quintptr end = (quintptr(start) + quintptr(size)) & ~(kLarge - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(start);
    Q_UNUSED(size);
#endif
}

class Blocks
{
public:
    Blocks() = default;
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    QByteArray keep(QByteArrayView bytes)
    {
        // Each file's bytes end with a 0, as QByteArray keeps them.
        if (m_block.isEmpty() || m_used + bytes.size() + 1 > m_block.size()) {
            start(std::max(kBlockSize, bytes.size() + 1));
        }
        // The block itself is shared with the files kept in it: its free part is written through its address,
        // where no file reads.
        char* at = const_cast<char*>(m_block.constData()) + m_used;
        if (!bytes.isEmpty()) {
            std::memcpy(at, bytes.data(), std::size_t(bytes.size()));
        }
        at[bytes.size()] = '\0';
        m_used += bytes.size() + 1;
        QByteArray::DataPointer& block = m_block.data_ptr();
        block.d_ptr()->ref();
        return QByteArray(QByteArray::DataPointer(block.d_ptr(), at, bytes.size()));
    }

private:
    static constexpr qsizetype kBlockSize = qsizetype(16) << 20;

    void start(qsizetype size)
    {
        m_block = QByteArray(size, Qt::Uninitialized);
        m_used = 0;
        adviseLargePages(m_block.constData(), size);
    }

    QByteArray m_block;
    qsizetype m_used = 0;
};

// Objects of one size taken from large blocks (in large pages) rather than one allocation each, and given back
// for the next ones; the blocks go with the pool.
class SlotPool
{
public:
    void* take(std::size_t size)
    {
        if (m_slot == 0) {
            m_slot = (size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        }
        if (size > m_slot) {
            return ::operator new(size);
        }
        if (!m_free.empty()) {
            void* slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        if (m_blocks.empty() || m_used + m_slot > kBlockSize) {
            // Not zeroed: a page of the block is touched only when an object is made in it.
            m_blocks.emplace_back(new char[kBlockSize]);
            adviseLargePages(m_blocks.back().get(), qsizetype(kBlockSize));
            m_used = 0;
        }
        void* slot = m_blocks.back().get() + m_used;
        m_used += m_slot;
        return slot;
    }
    void give(void* slot, std::size_t size)
    {
        if (size > m_slot) {
            ::operator delete(slot);
        } else {
            m_free.push_back(slot);
        }
    }

private:
    static constexpr std::size_t kBlockSize = std::size_t(8) << 20;
    std::size_t m_slot = 0;
    std::size_t m_used = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<void*> m_free;
};

template <typename T>
struct PoolAllocator
{
    using value_type = T;

    explicit PoolAllocator(SlotPool* pool)
        : pool(pool)
    {}
    template <typename U>
    PoolAllocator(const PoolAllocator<U>& other)
        : pool(other.pool)
    {}
    T* allocate(std::size_t n)
    {
        return static_cast<T*>(n == 1 ? pool->take(sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n)
    {
        if (n == 1) {
            pool->give(p, sizeof(T));
        } else {
            ::operator delete(p);
        }
    }
    template <typename U>
    bool operator==(const PoolAllocator<U>& other) const
    {
        return pool == other.pool;
    }

    SlotPool* pool;
};

// Runs work(k, scratch) for every k below count on the given number of threads (0: as many as run at once),
// each thread with its own scratch. The first exception thrown stops the work and is thrown again here.
template <typename Scratch, typename Work>
void inParallel(std::size_t count, int threads, bool many, const Work& work)
{
    // Shares small enough to keep every thread busy to the end, large enough that taking one costs nothing.
    constexpr std::size_t kShare = 16;
    const std::size_t wanted = std::size_t(std::max(1, threads > 0 ? threads : QThread::idealThreadCount()));
    const std::size_t workers = std::clamp<std::size_t>((count + kShare - 1) / kShare, 1, wanted);
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto run = [&] {
        try {
            Scratch scratch(many);
            for (;;) {
                const std::size_t first = next.fetch_add(kShare);
                if (first >= count) {
                    break;
                }
                for (std::size_t k = first; k < std::min(count, first + kShare); ++k) {
                    work(k, scratch);
                }
            }
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
            next = count;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // No thread to be had: the ones running do the work.
            break;
        }
    }
    run();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QString vehiclesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 vehículo") : QStringLiteral("%1 vehículos").arg(count);
}

QString cut(QStringView text, qsizetype length)
{
    QString simple;
    simple.reserve(text.size());
    appendSimplified(simple, text);
    return simple.size() <= length ? simple : simple.left(length - 1).trimmed() + u'…';
}

} // namespace

struct SiteBuilder::Shared
{
    SiteSettings settings;
    PageTemplate index{asset(QStringLiteral("indice.html"))};
    PageTemplate card{asset(QStringLiteral("tarjeta.html"))};
    PageTemplate vehicle{asset(QStringLiteral("vehiculo.html"))};
    PageTemplate notFound{asset(QStringLiteral("404.html"))};
    TemplateValues dealerValues;
    QString address;    // the public address, with its trailing "/", or empty
    QString whatsappDigits;
    QString email;
    QString currency;
    QByteArray headerAtRoot;
    QByteArray headerBelow;
    QByteArray footer;
    QString logoPath;
    QString name;
    // The dealer as search engines read it, the same on every page.
    WebEscape::ScriptJsonObject seller;
    // How the card's picture loads: as the buyer scrolls to it on most cards, at once on the first few. The two
    // ways differ only here, so the first cards are the others with the one changed for the other.
    QByteArray lazyLoading;
    QByteArray eagerLoading;
    // The dates read from the catalog's texts (a catalog has few distinct ones), for the year they were read in.
    QHash<QString, std::optional<QDate>> dates;
    int datesYear = 0;
};

struct SiteBuilder::Entry
{
    SiteVehicle vehicle;
    bool soldShown = false;
    quint64 version = 0;
    std::optional<QDate> date;
    int position = 0; // in the catalog, for the order of vehicles of the same date
    quint64 seen = 0; // the last build that showed it (0: none yet)
    std::size_t shownIndex = 0; // in the index's order
    QString brandKey;
    QString brandName;
    // The card as most index pages show it.
    QByteArray card;
    QByteArray data;
    QByteArray sitemapLine;
    // The page just made, until it goes among the files.
    QByteArray page;
};

struct SiteBuilder::Pool
{
    SlotPool entries;
};

// What one thread makes pages with: a buffer to fill templates in, and the blocks the bytes are kept in.
struct SiteBuilder::Scratch
{
    explicit Scratch(bool many)
        : many(many)
    {}

    // Many files: kept in large blocks (see Blocks), for the whole site; else each in an array of its own size.
    bool many;
    QByteArray buffer;
    QByteArray cards;
    Blocks blocks;

    QByteArray keep(QByteArrayView bytes) { return many ? blocks.keep(bytes) : bytes.toByteArray(); }
    QByteArray keep(const PageTemplate& page, const TemplateValues& values, const TemplateValues* outer)
    {
        buffer.truncate(0);
        page.renderTo(buffer, values, outer);
        return keep(buffer);
    }
};

SiteBuilder::SiteBuilder() = default;
SiteBuilder::~SiteBuilder() = default;

QString SiteBuilder::pagePath(const QString& slug)
{
    return QStringLiteral("vehiculo/") + slug + QStringLiteral(".html");
}

bool SiteBuilder::linksPages(const QString& path)
{
    static const QRegularExpression indexPage(QStringLiteral("^pagina-[0-9]+\\.html$"));
    return path == indexPath(1) || path == QLatin1String("vehiculos.js") || path == QLatin1String("sitemap.xml") ||
           indexPage.match(path).hasMatch();
}

QString SiteBuilder::indexPath(int number)
{
    return number <= 1 ? QStringLiteral("index.html") : QStringLiteral("pagina-%1.html").arg(number);
}

QByteArray SiteBuilder::sha256(const QString& path) const
{
    const auto file = m_files.find(path);
    if (file == m_files.end()) {
        return QByteArray();
    }
    auto& hash = m_hashes[path];
    if (hash.isEmpty()) {
        hash = QCryptographicHash::hash(file->second, QCryptographicHash::Sha256).toHex();
    }
    return hash;
}

void SiteBuilder::setFile(const QString& path, QByteArray bytes, SiteChanges& changes)
{
    const auto found = m_files.lower_bound(path);
    if (found != m_files.end() && found->first == path) {
        if (found->second == bytes) {
            return;
        }
        found->second = std::move(bytes);
    } else {
        m_files.emplace_hint(found, path, std::move(bytes));
    }
    if (!m_hashes.isEmpty()) {
        m_hashes.remove(path);
    }
    changes.written.append(path);
}

void SiteBuilder::prepareShared(const SiteSettings& settings, SiteChanges& changes)
{
    SiteSettings compared = settings;
    compared.today = QDate();
    if (m_shared && m_shared->settings == compared) {
        return;
    }
    // Everything on every page shows the dealer: nothing made before can be kept.
    m_entries.clear();
    m_byPosition.clear();
    m_shownCatalog.clear();
    m_shown.clear();
    m_dataOffsets.clear();
    m_pageCards.clear();
    m_pageHead.clear();
    m_shared = std::make_unique<Shared>();
    Shared& shared = *m_shared;
    shared.settings = compared;
    const DealerData& dealer = settings.dealer;

    shared.address = WebEscape::publicAddress(dealer.publicAddress);
    shared.whatsappDigits = WebEscape::telephone(dealer.whatsapp).remove(u'+');
    shared.email = isEmailAddress(dealer.email.trimmed()) ? dealer.email.trimmed() : QString();
    shared.currency = dealer.currency.trimmed().toUpper();

    static const QSet<QString> logoSuffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                            QStringLiteral("webp"), QStringLiteral("svg"), QStringLiteral("gif")};
    const QString suffix = settings.logoSuffix.toLower();
    if (!settings.logo.isEmpty() && logoSuffixes.contains(suffix)) {
        shared.logoPath = QStringLiteral("logo.") + suffix;
    }

    const QString name = dealer.name.trimmed().isEmpty() ? QStringLiteral("Vehículos usados") : dealer.name.trimmed();
    TemplateValues& values = shared.dealerValues;
    values.set(QStringLiteral("name"), name)
        .set(QStringLiteral("presentation"), dealer.presentation.trimmed())
        .set(QStringLiteral("address"), dealer.address.trimmed())
        .set(QStringLiteral("city"), dealer.city.trimmed())
        .set(QStringLiteral("hours"), dealer.hours.trimmed())
        .set(QStringLiteral("email"), shared.email)
        .set(QStringLiteral("logo"), shared.logoPath)
        .set(QStringLiteral("accent"), dealer.accent())
        .set(QStringLiteral("onAccent"), textOn(dealer.accent()));
    if (!shared.whatsappDigits.isEmpty()) {
        values.set(QStringLiteral("whatsapp"), QStringLiteral("https://wa.me/") + shared.whatsappDigits)
            .set(QStringLiteral("whatsappText"), dealer.whatsapp.trimmed());
    }
    QList<TemplateValues> phones;
    for (const QString& phone : dealer.phoneList()) {
        const QString tel = WebEscape::telephone(phone);
        if (!tel.isEmpty()) {
            phones.append(TemplateValues().set(QStringLiteral("tel"), tel).set(QStringLiteral("text"), phone));
        }
    }
    values.lists.insert(QStringLiteral("phones"), phones);
    if (!phones.isEmpty()) {
        values.set(QStringLiteral("firstPhone"), phones.constFirst().texts.value(QStringLiteral("tel")));
    }

    // The two ways of the card's picture, from the template itself: the card with every value empty, lazy and not.
    {
        TemplateValues probe;
        probe.set(QStringLiteral("lazy"), QStringLiteral("1"));
        const QByteArray lazy = shared.card.renderUtf8(probe);
        probe.set(QStringLiteral("lazy"), QString());
        const QByteArray eager = shared.card.renderUtf8(probe);
        qsizetype prefix = 0;
        while (prefix < lazy.size() && prefix < eager.size() && lazy[prefix] == eager[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        while (suffix < lazy.size() - prefix && suffix < eager.size() - prefix &&
               lazy[lazy.size() - 1 - suffix] == eager[eager.size() - 1 - suffix]) {
            ++suffix;
        }
        shared.lazyLoading = lazy.mid(prefix, lazy.size() - prefix - suffix);
        shared.eagerLoading = eager.mid(prefix, eager.size() - prefix - suffix);
    }

    const PageTemplate header(asset(QStringLiteral("cabecera.html")));
    const PageTemplate footer(asset(QStringLiteral("pie.html")));
    TemplateValues root = values;
    root.set(QStringLiteral("root"), QString());
    shared.headerAtRoot = header.renderUtf8(root);
    root.set(QStringLiteral("root"), QStringLiteral("../"));
    shared.headerBelow = header.renderUtf8(root);
    shared.footer = footer.renderUtf8(values);
    shared.name = name;

    WebEscape::ScriptJsonObject& seller = shared.seller;
    seller.insert(QLatin1StringView("@type"), QStringLiteral("AutoDealer")).insert(QLatin1StringView("name"), name);
    if (!dealer.phoneList().isEmpty()) {
        seller.insert(QLatin1StringView("telephone"), dealer.phoneList().constFirst());
    }
    if (!shared.email.isEmpty()) {
        seller.insert(QLatin1StringView("email"), shared.email);
    }
    if (!dealer.address.trimmed().isEmpty() || !dealer.city.trimmed().isEmpty()) {
        seller.insert(QLatin1StringView("address"),
                      WebEscape::ScriptJsonObject()
                          .insert(QLatin1StringView("@type"), QStringLiteral("PostalAddress"))
                          .insert(QLatin1StringView("streetAddress"), dealer.address.trimmed())
                          .insert(QLatin1StringView("addressLocality"), dealer.city.trimmed()));
    }
    if (!shared.address.isEmpty()) {
        seller.insert(QLatin1StringView("url"), shared.address);
    }

    // Files that depend on the dealer only.
    SiteFiles fixed;
    fixed[QStringLiteral("estilo.css")] = asset(QStringLiteral("estilo.css")).toUtf8();
    fixed[QStringLiteral("sitio.js")] = asset(QStringLiteral("sitio.js")).toUtf8();
    fixed[QStringLiteral("sin-foto.svg")] = asset(QStringLiteral("sin-foto.svg")).toUtf8();
    fixed[QStringLiteral("favicon.svg")] = asset(QStringLiteral("favicon.svg")).toUtf8();
    if (!shared.logoPath.isEmpty()) {
        fixed[shared.logoPath] = settings.logo;
    }
    QString robots = QStringLiteral("User-agent: *\nAllow: /\n");
    if (!shared.address.isEmpty()) {
        robots += QStringLiteral("Sitemap: ") + shared.address + QStringLiteral("sitemap.xml\n");
    }
    fixed[QStringLiteral("robots.txt")] = robots.toUtf8();
    TemplateValues notFound = values;
    // A missing page can be asked for at any depth: its links go from the site's own address when it is known.
    notFound.set(QStringLiteral("root"), shared.address);
    TemplateValues notFoundHeader = values;
    notFoundHeader.set(QStringLiteral("root"), shared.address);
    notFound.setMarkup(QStringLiteral("header"), header.renderUtf8(notFoundHeader));
    notFound.setMarkup(QStringLiteral("footer"), shared.footer);
    fixed[QStringLiteral("404.html")] = shared.notFound.renderUtf8(notFound);

    for (auto it = m_files.begin(); it != m_files.end();) {
        const bool fixedFile = it->first.endsWith(QLatin1String(".css")) || it->first == QLatin1String("sitio.js") ||
                               it->first.startsWith(QLatin1String("logo.")) ||
                               it->first == QLatin1String("sin-foto.svg") || it->first == QLatin1String("favicon.svg") || it->first == QLatin1String("robots.txt") ||
                               it->first == QLatin1String("404.html");
        if (fixedFile && fixed.find(it->first) == fixed.end()) {
            changes.removed.append(it->first);
            m_hashes.remove(it->first);
            it = m_files.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [path, bytes] : fixed) {
        setFile(path, std::move(bytes), changes);
    }
}

void SiteBuilder::render(Entry& entry, const QString& slug, Scratch& scratch) const
{
    const Shared& shared = *m_shared;
    const VehicleRecord& record = entry.vehicle.record;
    const QString marca = field(record, VehicleField::Marca);
    const QString modelo = field(record, VehicleField::Modelo);
    const QString tipo = field(record, VehicleField::Tipo);
    const QString codigo = field(record, VehicleField::Codigo);
    const QString km = field(record, VehicleField::Kilometraje);
    const QString ciudad = field(record, VehicleField::Ciudad);
    const QString precio = field(record, VehicleField::Precio);
    const QString fecha = field(record, VehicleField::Fecha);
    entry.brandName = cut(marca, kCardText);
    entry.brandKey = entry.brandName.toLower();

    QString title = joined({marca, modelo}, QStringLiteral(" "));
    QString heading = joined({marca, tipo, modelo}, QStringLiteral(" "));
    if (title.isEmpty()) {
        title = codigo.isEmpty() ? QStringLiteral("Vehículo") : QStringLiteral("Vehículo ") + codigo.simplified();
    }
    if (heading.isEmpty()) {
        heading = title;
    }
    const QString kmText = km.isEmpty() ? QString()
                           : km.contains(QLatin1String("km"), Qt::CaseInsensitive) ? km
                                                                                    : km + QStringLiteral(" km");
    const QString details = joined({tipo, kmText, ciudad}, QStringLiteral(" · "));
    const QString priceText = precio.isEmpty() ? QStringLiteral("Precio a consultar")
                                               : joined({precio, shared.currency}, QStringLiteral(" "));
    const std::optional<qint64> price = NumberKey::fromText(precio);
    const std::optional<qint64> kmValue = NumberKey::fromText(km);
    const QString page = pagePath(slug);
    const QString canonical = shared.address.isEmpty() ? QString() : shared.address + page;

    // Pictures: links from the index (root) and from the page (one folder down).
    QList<SitePicture> pictures;
    for (const SitePicture& picture : entry.vehicle.pictures) {
        if (isPicturePath(picture.small) && (picture.large.isEmpty() || isPicturePath(picture.large))) {
            pictures.append(picture);
        }
    }
    // Each picture's links, once: the small one and the large one (the small one when there is none).
    std::vector<std::pair<QString, QString>> urls;
    urls.reserve(std::size_t(pictures.size()));
    for (const SitePicture& picture : std::as_const(pictures)) {
        const QString small = pictureUrl(picture.small);
        urls.emplace_back(small, picture.large.isEmpty() ? small : pictureUrl(picture.large));
    }
    const QString coverFromRoot = pictures.isEmpty() ? QStringLiteral("sin-foto.svg") : urls[0].first;
    const int coverWidth = pictures.isEmpty() ? 186 : std::max(1, pictures[0].width);
    const int coverHeight = pictures.isEmpty() ? 134 : std::max(1, pictures[0].height);

    // The card, its texts cut so that a page of cards stays small whatever the catalog holds.
    const QString cardTitle = cut(title, kCardText);
    const QString cardPrice = cut(priceText, kCardText);
    const QString cardDetails = cut(details, kCardText);
    TemplateValues card;
    card.texts.reserve(10);
    card.set(QStringLiteral("href"), page)
        .set(QStringLiteral("photo"), coverFromRoot)
        .set(QStringLiteral("width"), QString::number(coverWidth))
        .set(QStringLiteral("height"), QString::number(coverHeight))
        .set(QStringLiteral("alt"), pictures.isEmpty() ? QString() : cardTitle)
        .set(QStringLiteral("title"), cardTitle)
        .set(QStringLiteral("price"), cardPrice)
        .set(QStringLiteral("details"), cardDetails)
        .set(QStringLiteral("lazy"), QStringLiteral("1"));
    if (entry.soldShown) {
        card.set(QStringLiteral("sold"), QStringLiteral("1"));
    }
    // The card as most pages show it; the few shown first differ in how the picture loads.
    entry.card = scratch.keep(shared.card, card, nullptr);

    // The entry of the list the page's search works on.
    WebEscape::ScriptJsonObject data;
    data.insert(QLatin1StringView("s"), slug)
        .insert(QLatin1StringView("t"), cardTitle)
        .insert(QLatin1StringView("d"), cardDetails)
        .insert(QLatin1StringView("c"), cut(ciudad, kCardText))
        .insert(QLatin1StringView("b"), entry.brandKey)
        .insert(QLatin1StringView("pt"), cardPrice);
    if (price) {
        data.insert(QLatin1StringView("p"), double(*price));
    } else {
        data.insertNull(QLatin1StringView("p"));
    }
    if (kmValue) {
        data.insert(QLatin1StringView("k"), double(*kmValue));
    } else {
        data.insertNull(QLatin1StringView("k"));
    }
    if (!pictures.isEmpty()) {
        data.insert(QLatin1StringView("f"), coverFromRoot);
        data.insert(QLatin1StringView("w"), coverWidth);
        data.insert(QLatin1StringView("h"), coverHeight);
    }
    if (entry.soldShown) {
        data.insert(QLatin1StringView("v"), 1);
    }
    scratch.buffer.truncate(0);
    data.writeTo(scratch.buffer);
    entry.data = scratch.keep(scratch.buffer);

    entry.sitemapLine.clear();
    if (!canonical.isEmpty()) {
        scratch.buffer.truncate(0);
        scratch.buffer += "<url><loc>";
        WebEscape::appendHtml(scratch.buffer, canonical);
        scratch.buffer += "</loc></url>\n";
        entry.sitemapLine = scratch.keep(scratch.buffer);
    }

    // The page.
    // The dealer's values are the outer ones of the page, shared by every page.
    TemplateValues values;
    values.texts.reserve(16);
    const QString& name = shared.name;
    const QString remarks = field(record, VehicleField::Observaciones);
    const QString description = cut(
        QString(joined({heading, kmText, ciudad, priceText}, QStringLiteral(" · ")) +
                (remarks.isEmpty() ? QString() : QStringLiteral(". ") + remarks)),
        160);
    values.set(QStringLiteral("title"), heading + QStringLiteral(" – ") + name)
        .set(QStringLiteral("heading"), heading)
        .set(QStringLiteral("description"), description)
        .set(QStringLiteral("canonical"), canonical)
        .set(QStringLiteral("price"), priceText)
        .setMarkup(QStringLiteral("header"), shared.headerBelow)
        .setMarkup(QStringLiteral("footer"), shared.footer)
        .set(QStringLiteral("accessories"), field(record, VehicleField::Accesorios))
        .set(QStringLiteral("remarks"), field(record, VehicleField::Observaciones));
    if (entry.soldShown) {
        values.set(QStringLiteral("sold"), QStringLiteral("1"));
    }
    if (!pictures.isEmpty() && !shared.address.isEmpty()) {
        values.set(QStringLiteral("ogImage"),
                   shared.address + urls[0].second);
    }
    // The cover large at the top; the other photos below it as a grid of previews, each a link to its large
    // picture, loaded as the buyer scrolls to them.
    QList<TemplateValues> cover;
    QList<TemplateValues> more;
    for (qsizetype p = 0; p < pictures.size(); ++p) {
        const SitePicture& picture = pictures[p];
        TemplateValues one;
        one.texts.reserve(6);
        const auto& [smallUrl, largeUrl] = urls[std::size_t(p)];
        one.set(QStringLiteral("src"), QStringLiteral("../") + smallUrl)
            .set(QStringLiteral("width"), QString::number(std::max(1, picture.width)))
            .set(QStringLiteral("height"), QString::number(std::max(1, picture.height)))
            .set(QStringLiteral("alt"),
                 pictures.size() == 1 ? heading
                                      : QStringLiteral("%1, foto %2 de %3").arg(heading).arg(p + 1).arg(pictures.size()));
        if (!picture.large.isEmpty()) {
            one.set(QStringLiteral("href"), QStringLiteral("../") + largeUrl);
            if (picture.largeWidth > picture.width) {
                one.set(QStringLiteral("srcset"), QStringLiteral("../%1 %2w, ../%3 %4w")
                                                      .arg(smallUrl)
                                                      .arg(picture.width)
                                                      .arg(largeUrl)
                                                      .arg(picture.largeWidth));
            }
        }
        (p == 0 ? cover : more).append(one);
    }
    if (cover.isEmpty()) {
        cover.append(TemplateValues()
                         .set(QStringLiteral("src"), QStringLiteral("../sin-foto.svg"))
                         .set(QStringLiteral("width"), QStringLiteral("186"))
                         .set(QStringLiteral("height"), QStringLiteral("134"))
                         .set(QStringLiteral("alt"), QStringLiteral("Sin foto")));
    }
    values.lists.insert(QStringLiteral("cover"), cover);
    values.lists.insert(QStringLiteral("more"), more);
    if (!more.isEmpty()) {
        values.set(QStringLiteral("hasMore"), QStringLiteral("1"));
    }

    const QString message = QStringLiteral("Hola, me interesa el %1 (código %2)%3")
                                .arg(heading,
                                     codigo.isEmpty() ? QStringLiteral("sin código") : codigo.simplified(),
                                     canonical.isEmpty() ? QStringLiteral(".")
                                                         : QStringLiteral(" que vi en su sitio: ") + canonical);
    if (!shared.whatsappDigits.isEmpty()) {
        values.set(QStringLiteral("whatsapp"),
                   QStringLiteral("https://wa.me/") + shared.whatsappDigits + QStringLiteral("?text=") +
                       WebEscape::urlComponent(message));
    }
    if (!shared.email.isEmpty()) {
        values.set(QStringLiteral("mail"),
                   QStringLiteral("mailto:") + shared.email + QStringLiteral("?subject=") +
                       WebEscape::urlComponent(QString(heading + QStringLiteral(" (código ") +
                                                       codigo.simplified() + u')')) +
                       QStringLiteral("&body=") + WebEscape::urlComponent(message));
    }

    QList<TemplateValues> fields;
    fields.reserve(11);
    const auto addField = [&fields](const QString& label, const QString& value) {
        if (!value.isEmpty()) {
            TemplateValues& one = fields.emplace_back();
            one.texts.reserve(2);
            one.set(QStringLiteral("label"), label).set(QStringLiteral("value"), value);
        }
    };
    addField(QStringLiteral("Marca"), marca);
    addField(QStringLiteral("Modelo"), modelo);
    addField(QStringLiteral("Tipo"), tipo);
    addField(QStringLiteral("Clase"), field(record, VehicleField::Clase));
    addField(QStringLiteral("Color"), field(record, VehicleField::Color));
    addField(QStringLiteral("Kilometraje"), kmText);
    addField(QStringLiteral("Cilindraje"), field(record, VehicleField::Cilindraje));
    addField(QStringLiteral("Ciudad"), ciudad);
    addField(QStringLiteral("Placa termina en"), field(record, VehicleField::Placa));
    addField(QStringLiteral("Código"), codigo);
    addField(QStringLiteral("Fecha"), entry.date ? dayText(*entry.date) : fecha);
    values.lists.insert(QStringLiteral("fields"), fields);

    // Search engines' description of the car and its offer.
    using Json = WebEscape::ScriptJsonObject;
    Json offer;
    offer.insert(QLatin1StringView("@type"), QStringLiteral("Offer"))
        .insert(QLatin1StringView("availability"),
                entry.soldShown ? QStringLiteral("https://schema.org/SoldOut")
                                : QStringLiteral("https://schema.org/InStock"))
        .insert(QLatin1StringView("seller"), shared.seller);
    if (price) {
        offer.insert(QLatin1StringView("price"), double(*price));
    }
    if (!shared.currency.isEmpty()) {
        offer.insert(QLatin1StringView("priceCurrency"), shared.currency);
    }
    if (!canonical.isEmpty()) {
        offer.insert(QLatin1StringView("url"), canonical);
    }
    Json car;
    car.insert(QLatin1StringView("@context"), QStringLiteral("https://schema.org"))
        .insert(QLatin1StringView("@type"), QStringLiteral("Car"))
        .insert(QLatin1StringView("name"), heading)
        .insert(QLatin1StringView("offers"), offer);
    if (!marca.isEmpty()) {
        car.insert(QLatin1StringView("brand"),
                   Json().insert(QLatin1StringView("@type"), QStringLiteral("Brand"))
                       .insert(QLatin1StringView("name"), marca));
    }
    const auto addText = [&car](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            car.insert(QLatin1StringView(key), value);
        }
    };
    addText("sku", codigo);
    addText("vehicleModelDate", modelo);
    addText("bodyType", tipo);
    addText("color", field(record, VehicleField::Color));
    addText("description", cut(field(record, VehicleField::Observaciones), 5000));
    addText("url", canonical);
    if (kmValue) {
        car.insert(QLatin1StringView("mileageFromOdometer"),
                   Json().insert(QLatin1StringView("@type"), QStringLiteral("QuantitativeValue"))
                       .insert(QLatin1StringView("value"), double(*kmValue))
                       .insert(QLatin1StringView("unitCode"), QStringLiteral("KMT")));
    }
    if (!pictures.isEmpty()) {
        QStringList images;
        for (const auto& url : urls) {
            const QString& path = url.second;
            images.append(shared.address.isEmpty() ? QString(QStringLiteral("../") + path)
                                                   : QString(shared.address + path));
        }
        car.insert(QLatin1StringView("image"), images);
    }
    values.setMarkup(QStringLiteral("jsonLd"), car.bytes());

    entry.page = scratch.keep(shared.vehicle, values, &shared.dealerValues);
}

SiteChanges SiteBuilder::build(const std::vector<SiteVehicle>& vehicles, const SiteSettings& settings)
{
    SiteChanges changes;
    prepareShared(settings, changes);
    const Shared& shared = *m_shared;
    const DealerData& dealer = settings.dealer;

    // Slugs over every vehicle, sold or not, so that a sale does not rename another vehicle's page.
    m_slugCache.resize(vehicles.size());
    QStringList baseSlugs;
    baseSlugs.reserve(qsizetype(vehicles.size()));
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        const VehicleRecord& record = vehicles[i].record;
        // Keyed by the fields as they are, so that an unchanged vehicle costs no trimming.
        auto& cached = m_slugCache[i];
        const bool same = !cached.second.isEmpty() &&
                          sameText(cached.first[0], record[VehicleField::Codigo].value_or(QString())) &&
                          sameText(cached.first[1], record[VehicleField::Marca].value_or(QString())) &&
                          sameText(cached.first[2], record[VehicleField::Modelo].value_or(QString()));
        if (!same) {
            const std::array<QString, 3> key{record[VehicleField::Codigo].value_or(QString()),
                                             record[VehicleField::Marca].value_or(QString()),
                                             record[VehicleField::Modelo].value_or(QString())};
            cached = {key, Slug::of(key[0].trimmed(), key[1].trimmed(), key[2].trimmed())};
        }
        baseSlugs.append(cached.second);
    }
    const bool sameSlugs = sameTexts(baseSlugs, m_baseSlugs) && m_byPosition.size() == vehicles.size();
    if (!sameTexts(baseSlugs, m_baseSlugs)) {
        m_slugs = Slug::unique(baseSlugs);
        m_baseSlugs = std::move(baseSlugs);
    }
    const QStringList& slugs = m_slugs;

    // Each vehicle shown: its entry, made again only when its own data changed. Entries not reached again are
    // the pages that go.
    const quint64 generation = ++m_version;
    m_entries.reserve(qsizetype(vehicles.size()));
    if (!sameSlugs) {
        m_byPosition.assign(vehicles.size(), nullptr);
    }
    std::vector<Entry*> shownCatalog;
    shownCatalog.reserve(vehicles.size());
    std::vector<Entry*> toRender;
    // The order of the index changes with the vehicles shown and their dates.
    bool orderChanged = false;
    const int referenceYear = settings.today.isValid() ? settings.today.year() : QDate::currentDate().year();
    if (m_shared->datesYear != referenceYear) {
        m_shared->dates.clear();
        m_shared->datesYear = referenceYear;
    }
    const auto dateOf = [this, &settings, referenceYear](const QString& text) {
        const auto known = m_shared->dates.constFind(text);
        if (known != m_shared->dates.cend()) {
            return *known;
        }
        const std::optional<QDate> date = DateText::fromText(text, settings.locale, referenceYear);
        if (m_shared->dates.size() > 100000) {
            m_shared->dates.clear();
        }
        m_shared->dates.insert(text, date);
        return date;
    };
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        const SiteVehicle& vehicle = vehicles[i];
        const bool sold = SoldFlag::isChecked(vehicle.record[VehicleField::Vendido].value_or(QString()));
        bool soldShown = false;
        if (sold) {
            if (!vehicle.soldSince || !settings.today.isValid() ||
                vehicle.soldSince->daysTo(settings.today) >= dealer.soldDays) {
                m_byPosition[i] = nullptr;
                continue;
            }
            soldShown = true;
        }
        Entry* entry = m_byPosition[i];
        if (entry == nullptr) {
            std::shared_ptr<Entry>& found = m_entries[slugs[qsizetype(i)]];
            if (!found) {
                if (!m_pool) {
                    m_pool = std::make_unique<Pool>();
                }
                found = std::allocate_shared<Entry>(PoolAllocator<Entry>(&m_pool->entries));
                orderChanged = true;
            }
            entry = found.get();
            m_byPosition[i] = entry;
        }
        if (entry->seen == 0 || entry->soldShown != soldShown || !sameVehicle(entry->vehicle, vehicle)) {
            entry->vehicle = vehicle;
            entry->soldShown = soldShown;
            const std::optional<QDate> date = dateOf(field(vehicle.record, VehicleField::Fecha));
            orderChanged = orderChanged || date != entry->date;
            entry->date = date;
            toRender.push_back(entry);
        }
        entry->position = int(i);
        entry->seen = generation;
        shownCatalog.push_back(entry);
    }
    orderChanged = orderChanged || shownCatalog != m_shownCatalog;

    // The pages, made on every core: each depends on its vehicle and the dealer only.
    struct Before
    {
        QString brandKey;
        QString brandName;
        QByteArray data;
    };
    std::vector<Before> before;
    before.reserve(toRender.size());
    for (const Entry* entry : toRender) {
        before.push_back({entry->brandKey, entry->brandName, entry->data});
    }
    std::vector<const QString*> renderSlugs;
    renderSlugs.reserve(toRender.size());
    for (const Entry* entry : toRender) {
        renderSlugs.push_back(&slugs[entry->position]);
    }
    // A whole site's files are kept in blocks; a few changed ones each on their own, not to hold a block each.
    constexpr std::size_t kManyFiles = 256;
    inParallel<Scratch>(toRender.size(), m_threads, toRender.size() >= kManyFiles, [&](std::size_t k, Scratch& scratch) {
        render(*toRender[k], *renderSlugs[k], scratch);
    });
    bool brandsChanged = orderChanged;
    std::vector<Entry*> patched;
    for (std::size_t k = 0; k < toRender.size(); ++k) {
        Entry& entry = *toRender[k];
        setFile(pagePath(*renderSlugs[k]), std::move(entry.page), changes);
        entry.page = QByteArray();
        entry.version = ++m_version;
        brandsChanged = brandsChanged || entry.brandKey != before[k].brandKey || entry.brandName != before[k].brandName;
        if (entry.data != before[k].data) {
            patched.push_back(&entry);
        }
    }
    if (shownCatalog.size() != std::size_t(m_entries.size())) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it.value()->seen == generation) {
                ++it;
                continue;
            }
            const QString page = pagePath(it.key());
            m_files.erase(page);
            m_hashes.remove(page);
            changes.removed.append(page);
            it = m_entries.erase(it);
        }
    }
    m_shownCatalog = std::move(shownCatalog);

    // Newest first: by date, then the later in the catalog; vehicles without a readable date last.
    if (orderChanged) {
        m_shown = m_shownCatalog;
        std::stable_sort(m_shown.begin(), m_shown.end(), [](const Entry* a, const Entry* b) {
            if (a->date.has_value() != b->date.has_value()) {
                return a->date.has_value();
            }
            if (a->date && *a->date != *b->date) {
                return *a->date > *b->date;
            }
            return a->position > b->position;
        });
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            m_shown[i]->shownIndex = i;
        }
    }
    const std::vector<Entry*>& shown = m_shown;

    // The brands of the filter, most common first up to the limit, then by name.
    if (brandsChanged) {
        QHash<QString, std::pair<QString, int>> brandCounts;
        for (const Entry* entry : shown) {
            if (!entry->brandKey.isEmpty()) {
                auto& brand = brandCounts[entry->brandKey];
                if (brand.first.isEmpty()) {
                    brand.first = entry->brandName;
                }
                ++brand.second;
            }
        }
        std::vector<std::pair<QString, std::pair<QString, int>>> brands;
        brands.reserve(std::size_t(brandCounts.size()));
        for (auto it = brandCounts.cbegin(); it != brandCounts.cend(); ++it) {
            brands.emplace_back(it.key(), it.value());
        }
        if (brands.size() > std::size_t(kMaxBrands)) {
            std::partial_sort(brands.begin(), brands.begin() + kMaxBrands, brands.end(), [](const auto& a, const auto& b) {
                return a.second.second != b.second.second ? a.second.second > b.second.second : a.first < b.first;
            });
            brands.resize(kMaxBrands);
        }
        std::sort(brands.begin(), brands.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        m_brandValues.clear();
        m_brandKeys.clear();
        for (const auto& [key, brand] : brands) {
            m_brandValues.append(TemplateValues().set(QStringLiteral("key"), key).set(QStringLiteral("name"), brand.first));
            m_brandKeys += key + u'\n';
        }
    }

    // Index pages: made again only when their cards, the count or the brands changed.
    const int perPage = std::max(1, settings.cardsPerPage);
    const int pageCount = std::max(1, int((shown.size() + std::size_t(perPage) - 1) / std::size_t(perPage)));
    const QByteArray head = (QString::number(shown.size()) + u'/' + QString::number(pageCount) + u'/' + m_brandKeys)
                                .toUtf8();
    if (head != m_pageHead) {
        m_pageCards.clear();
        m_pageHead = head;
    }
    const QString& name = shared.name;
    // The pages to make again, with their cards; then made on every core, each on its own.
    std::vector<std::pair<int, std::vector<std::pair<const Entry*, quint64>>>> remade;
    for (int page = 1; page <= pageCount; ++page) {
        const std::size_t first = std::size_t(page - 1) * std::size_t(perPage);
        const std::size_t last = std::min(shown.size(), first + std::size_t(perPage));
        std::vector<std::pair<const Entry*, quint64>> cards;
        cards.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            cards.emplace_back(shown[i], shown[i]->version);
        }
        if (std::size_t(page) > m_pageCards.size() || m_pageCards[std::size_t(page - 1)] != cards) {
            remade.emplace_back(page, std::move(cards));
        }
    }
    std::vector<QByteArray> remadeBytes(remade.size());
    inParallel<Scratch>(remade.size(), m_threads, remade.size() >= 64, [&](std::size_t k, Scratch& scratch) {
        const int page = remade[k].first;
        const std::size_t first = std::size_t(page - 1) * std::size_t(perPage);
        const std::size_t last = first + remade[k].second.size();
        QByteArray& cardsHtml = scratch.cards;
        cardsHtml.truncate(0);
        for (std::size_t i = first; i < last; ++i) {
            if (page == 1 && i - first < std::size_t(kEagerCards)) {
                // Catalog texts reach the card escaped, quotes included: the first match is the template's.
                appendReplacingFirst(cardsHtml, shown[i]->card, shared.lazyLoading, shared.eagerLoading);
            } else {
                cardsHtml += shown[i]->card;
            }
            cardsHtml += '\n';
        }
        TemplateValues values;
        const QString title = page == 1 ? QStringLiteral("Vehículos usados en venta – ") + name
                                        : QStringLiteral("Vehículos usados en venta – %1 – página %2").arg(name).arg(page);
        values.set(QStringLiteral("title"), title)
            .set(QStringLiteral("heading"),
                 page == 1 ? QStringLiteral("Vehículos en venta")
                           : QStringLiteral("Vehículos en venta – página %1").arg(page))
            .set(QStringLiteral("description"),
                 cut(QStringLiteral("%1 de %2%3. %4")
                         .arg(vehiclesText(qsizetype(shown.size())),
                              name,
                              dealer.city.trimmed().isEmpty() ? QString() : QStringLiteral(" en ") + dealer.city.trimmed(),
                              dealer.presentation),
                     160))
            .set(QStringLiteral("canonical"), shared.address.isEmpty()   ? QString()
                                              : page == 1                ? shared.address
                                                                         : shared.address + indexPath(page))
            .set(QStringLiteral("count"), vehiclesText(qsizetype(shown.size())))
            .set(QStringLiteral("pageCount"), QString::number(pageCount))
            .setMarkup(QStringLiteral("header"), shared.headerAtRoot)
            .setMarkup(QStringLiteral("footer"), shared.footer)
            .setMarkup(QStringLiteral("cards"), cardsHtml);
        if (page != 1) {
            values.set(QStringLiteral("presentation"), QString());
        }
        if (!shared.address.isEmpty() && !shared.logoPath.isEmpty()) {
            values.set(QStringLiteral("ogImage"), shared.address + shared.logoPath);
        }
        values.lists.insert(QStringLiteral("brands"), m_brandValues);
        if (pageCount > 1) {
            QList<TemplateValues> links;
            int previousNumber = 0;
            for (int n = 1; n <= pageCount; ++n) {
                if (n != 1 && n != pageCount && std::abs(n - page) > kPageWindow) {
                    continue;
                }
                if (previousNumber != 0 && n != previousNumber + 1) {
                    // A gap in the numbers is shown as such for every reader.
                    links.append(TemplateValues().set(QStringLiteral("gap"), QStringLiteral("1")));
                }
                TemplateValues link;
                link.set(QStringLiteral("number"), QString::number(n)).set(QStringLiteral("href"), indexPath(n));
                if (n == page) {
                    link.set(QStringLiteral("current"), QStringLiteral("1"));
                }
                links.append(link);
                previousNumber = n;
            }
            values.lists.insert(QStringLiteral("pageLinks"), links);
            values.set(QStringLiteral("pages"), QStringLiteral("1"));
        }
        remadeBytes[k] = scratch.keep(shared.index, values, &shared.dealerValues);
    });
    for (std::size_t k = 0; k < remade.size(); ++k) {
        const int page = remade[k].first;
        setFile(indexPath(page), std::move(remadeBytes[k]), changes);
        if (m_pageCards.size() < std::size_t(page)) {
            m_pageCards.resize(std::size_t(page));
        }
        m_pageCards[std::size_t(page - 1)] = std::move(remade[k].second);
    }
    m_pageCards.resize(std::size_t(pageCount));
    for (int page = pageCount + 1;; ++page) {
        const auto stale = m_files.find(indexPath(page));
        if (stale == m_files.end()) {
            break;
        }
        changes.removed.append(stale->first);
        m_hashes.remove(stale->first);
        m_files.erase(stale);
    }

    writeVehicleList(patched, orderChanged, changes);

    // The sitemap: only with the public address, since its entries must be absolute. The same vehicles in the same
    // order have the same addresses.
    if (orderChanged && !shared.address.isEmpty()) {
        QByteArray sitemap;
        qsizetype sitemapSize = 256 + pageCount * (shared.address.size() + 48);
        for (const Entry* entry : shown) {
            sitemapSize += entry->sitemapLine.size();
        }
        sitemap.reserve(sitemapSize);
        adviseLargePages(sitemap.constData(), sitemapSize);
        sitemap += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
        for (int page = 1; page <= pageCount; ++page) {
            sitemap += "<url><loc>";
            WebEscape::appendHtml(sitemap, page == 1 ? shared.address : shared.address + indexPath(page));
            sitemap += "</loc></url>\n";
        }
        for (const Entry* entry : shown) {
            sitemap += entry->sitemapLine;
        }
        sitemap += "</urlset>\n";
        setFile(QStringLiteral("sitemap.xml"), std::move(sitemap), changes);
    } else if (shared.address.isEmpty() && m_files.erase(QStringLiteral("sitemap.xml")) > 0) {
        changes.removed.append(QStringLiteral("sitemap.xml"));
    }

    if (changes.written.size() == qsizetype(m_files.size())) {
        // Every file written (a first build): the files' own order, without sorting tens of thousands of paths.
        changes.written.clear();
        for (const auto& file : m_files) {
            changes.written.append(file.first);
        }
    } else {
        changes.written.sort();
    }
    changes.removed.sort();
    return changes;
}


void SiteBuilder::writeVehicleList(const std::vector<Entry*>& patched, bool orderChanged, SiteChanges& changes)
{
    const QString path = QStringLiteral("vehiculos.js");
    const QByteArray start = "window.TESMAR_VEHICULOS=[";
    const QByteArray separator = ",\n";
    const std::vector<Entry*>& shown = m_shown;
    const auto file = m_files.find(path);
    // A few entries changed and none moved: they are replaced in place rather than the whole list made and
    // compared again.
    constexpr std::size_t kMostPatched = 64;
    if (!orderChanged && file != m_files.end() && m_dataOffsets.size() == shown.size() + 1 &&
        patched.size() <= kMostPatched) {
        if (patched.empty()) {
            return;
        }
        std::vector<Entry*> sorted = patched;
        std::sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
            return a->shownIndex < b->shownIndex;
        });
        const auto length = [&](std::size_t i) {
            return m_dataOffsets[i + 1] - m_dataOffsets[i] - (i + 1 < shown.size() ? separator.size() : 0);
        };
        QByteArray& bytes = file->second;
        // From the end, so that the places before stay where they were.
        for (auto it = sorted.crbegin(); it != sorted.crend(); ++it) {
            const std::size_t i = (*it)->shownIndex;
            bytes.replace(m_dataOffsets[i], length(i), (*it)->data);
        }
        qsizetype shift = 0;
        std::size_t next = 0;
        for (std::size_t i = 0; i < m_dataOffsets.size(); ++i) {
            const qsizetype oldLength = i < shown.size() ? length(i) : 0;
            m_dataOffsets[i] += shift;
            if (next < sorted.size() && sorted[next]->shownIndex == i) {
                shift += sorted[next]->data.size() - oldLength;
                ++next;
            }
        }
        m_hashes.remove(path);
        changes.written.append(path);
        return;
    }

    QByteArray data;
    qsizetype dataSize = start.size() + 4;
    for (const Entry* entry : shown) {
        dataSize += entry->data.size() + separator.size();
    }
    data.reserve(dataSize);
    adviseLargePages(data.constData(), dataSize);
    data += start;
    m_dataOffsets.resize(shown.size() + 1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i != 0) {
            data += separator;
        }
        m_dataOffsets[i] = data.size();
        data += shown[i]->data;
    }
    m_dataOffsets[shown.size()] = data.size();
    data += "];\n";
    setFile(path, std::move(data), changes);
}

SiteFiles SiteBuilder::site(const std::vector<SiteVehicle>& vehicles, const SiteSettings& settings)
{
    SiteBuilder builder;
    builder.build(vehicles, settings);
    return std::move(builder.m_files);
}
