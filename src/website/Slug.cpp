/*
 * Turns free text into names fit for a page's address, in two steps. The first builds one slug per
 * vehicle from its three fields, and may give the same slug to several vehicles. The second takes
 * the whole list at once and numbers the repeats, keeping the order and length of the list.
 */
#include "Slug.h"

#include <QSet>

namespace {

constexpr qsizetype kMaxLength = 80;

void appendSlugOf(const QString& text, QString& out)
{
    // Decomposed, an accented letter is its base letter followed by combining marks, which are then skipped.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    // Goes by UTF-16 unit: both halves of an emoji fall to the last branch, which adds a single
    // hyphen. So does a letter that has no ASCII base, such as ß.
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            out += c;
        } else if (u >= u'A' && u <= u'Z') {
            out += QChar(u - u'A' + u'a');
        } else if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining ||
                   c.category() == QChar::Mark_Enclosing) {
            continue;
        } else if (!out.isEmpty() && !out.endsWith(u'-')) {
            out += u'-';
        }
    }
}

} // namespace

namespace Slug {

QString of(const QString& codigo, const QString& marca, const QString& modelo)
{
    QString slug;
    // The code comes last, so a cut at the limit takes from it first. "Citroën", "C4 Picasso" and
    // "12/A" give "citroen-c4-picasso-12-a".
    for (const QString* part : {&marca, &modelo, &codigo}) {
        appendSlugOf(*part, slug);
        if (!slug.isEmpty() && !slug.endsWith(u'-')) {
            slug += u'-';
        }
    }
    // Trimming follows the cut, because the cut itself may leave a hyphen at the end.
    slug.truncate(kMaxLength);
    while (slug.endsWith(u'-')) {
        slug.chop(1);
    }
    return slug.isEmpty() ? QStringLiteral("vehiculo") : slug;
}

QStringList unique(const QStringList& slugs)
{
    // Holds all the original slugs from the start, so a number is never given that a later vehicle
    // owns. For a, a, a-2 the second becomes a-3, and the third keeps a-2.
    QSet<QString> taken;
    taken.reserve(slugs.size());
    for (const QString& slug : slugs) {
        taken.insert(slug);
    }
    QSet<QString> given;
    given.reserve(slugs.size());
    QStringList result;
    result.reserve(slugs.size());
    for (const QString& slug : slugs) {
        if (!given.contains(slug)) {
            given.insert(slug);
            result.append(slug);
            continue;
        }
        for (int n = 2;; ++n) {
            const QString candidate = slug + u'-' + QString::number(n);
            if (!taken.contains(candidate) && !given.contains(candidate)) {
                given.insert(candidate);
                result.append(candidate);
                break;
            }
        }
    }
    return result;
}

} // namespace Slug
