#include "proof/browsing/BrowsingOrder.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string_view>

namespace stowlark::BrowsingOrder {

namespace {

// nameCollator compares case-insensitively (secondary strength keeps accents apart) and
// reads runs of digits as numbers, so "file9" comes before "file10".
std::unique_ptr<icu::Collator> nameCollator() {
    // The POSIX locale (a process started with LANG unset or "C") collates in ASCII order,
    // capitals first; names still compare as people read them there.
    auto locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") {
        locale = icu::Locale::getRoot();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!collator) {
        return nullptr;
    }
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

// sortKey is the collator's key for the name: comparing keys bytewise is comparing the
// names, and a folder of 100,000 entries is then sorted without calling the collator
// n log n times.
std::string sortKey(const icu::Collator& collator, std::string_view name) {
    const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int(name.size())));
    std::string key(64, '\0');
    auto length =
        collator.getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()), int(key.size()));
    if (length > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length =
            collator.getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()), int(key.size()));
    }
    key.resize(static_cast<std::size_t>(std::max(length, 0)));
    return key;
}

} // namespace

class Sorter::Collation {
public:
    std::unique_ptr<icu::Collator> collator = nameCollator();
};

Sorter::Sorter() : collation_(std::make_unique<Collation>()) {
    const auto& collator = collation_->collator;
    if (!collator) {
        orderName_ = "bytes";
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    UVersionInfo version{};
    collator->getVersion(version);
    char versionText[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, versionText);
    orderName_ =
        std::string(collator->getLocale(ULOC_ACTUAL_LOCALE, status).getName()) + "/" + versionText;
}

Sorter::~Sorter() = default;

void Sorter::sort(std::vector<Entry>& entries) const {
    const auto& collator = collation_->collator;
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) {
        keys.push_back(collator ? sortKey(*collator, entry.name) : std::string(entry.name));
    }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].isDirectory != entries[b].isDirectory) {
            return entries[a].isDirectory;
        }
        return keys[a] < keys[b];
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto index : order) {
        sorted.push_back(entries[index]);
    }
    entries = std::move(sorted);
}

void sort(std::vector<BrowsedItem>& items) {
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        entries.push_back({items[index].isDirectory, items[index].name, index});
    }
    Sorter().sort(entries);
    std::vector<BrowsedItem> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : entries) {
        sorted.push_back(std::move(items[entry.position]));
    }
    items = std::move(sorted);
}

std::string orderName() {
    return Sorter().orderName();
}

std::string lowercased(std::string_view text) {
    // Most names are ASCII: they are lowered here, a million of them in a search, without
    // the cost of a conversion to UTF-16 and back.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string lowered(text);
        for (auto& c : lowered) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lowered;
    }
    // Lowered piece by piece, so that a byte that is not UTF-8 is kept rather than turned
    // into a replacement character that every such name would share.
    std::string lowered;
    std::int32_t start = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    while (start < length) {
        std::int32_t next = start;
        UChar32 character = 0;
        U8_NEXT(bytes, next, length, character);
        if (character < 0) {
            lowered.append(text.substr(static_cast<std::size_t>(start),
                                       static_cast<std::size_t>(next - start)));
        } else {
            icu::UnicodeString(character).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
        }
        start = next;
    }
    return lowered;
}

} // namespace stowlark::BrowsingOrder
