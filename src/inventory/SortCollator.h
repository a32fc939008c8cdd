#pragma once

#include <QLocale>
#include <QStringView>

#include <string>

struct UCollator;

// The locale's text order (ICU collation, the one QCollator uses) with numbers compared by value ("T-2" before
// "T-10"), as plain byte strings: sorting thousands of rows compares keys that sit side by side in memory
// instead of going through a collator or a shared key object per comparison.
class SortCollator
{
public:
    explicit SortCollator(const QLocale& locale);
    ~SortCollator();
    SortCollator(const SortCollator&) = delete;
    SortCollator& operator=(const SortCollator&) = delete;

    // The key of the text: comparing two keys byte by byte orders the texts as compare() does.
    std::string key(QStringView text) const;
    // key(text) written into out, whose memory is reused.
    void key(QStringView text, std::string& out) const;
    // Negative, zero or positive as a sorts before, with or after b.
    int compare(QStringView a, QStringView b) const;

private:
    UCollator* m_collator = nullptr;
};
