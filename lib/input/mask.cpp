/*
 * Splits an input mask into elements one at a time and tests characters against them. The text
 * test drives the scan by passing each element's end as the next offset, and skips elements that
 * take no input. Nothing is kept between calls, so the mask string must accompany each element.
 */
#include "lib/input/mask.h"

#include "lib/input/txt.h"

#include <cstring>

namespace {

// The '0' is only a probe: any answer but -1 means c is a known class.
bool is_class_char(char c) { return txt_mask_accepts('0', c) != -1; }

bool listed(const char* mask, const MaskElem& e, char c)
{
    // Characters compare literally, without ranges: <A-C> lists A, - and C. An empty <> accepts
    // nothing, an empty [] everything.
    for (std::size_t i = e.start + 1; i + 1 < e.end; ++i)
        if (mask[i] == c)
            return true;
    return false;
}

} // namespace

bool mask_next_elem(const char* mask, std::size_t off, MaskElem& e, bool& invalid)
{
    invalid = false;
    const char c = mask[off];
    if (c == '\0')
        return false;
    e.start = off;
    switch (c) {
    case ' ':
        e.kind = MaskElemKind::space;
        e.end = off + 1;
        return true;
    case '.':
        e.kind = MaskElemKind::point;
        e.end = off + 1;
        return true;
    case '"':
    case '\'':
    case '<':
    case '[': {
        // A quote ends only at its own kind, so "it's" is one literal.
        const char close = c == '<' ? '>' : c == '[' ? ']' : c;
        std::size_t i = off + 1;
        while (mask[i] != '\0' && mask[i] != close)
            ++i;
        if (mask[i] == '\0') {
            invalid = true;
            return false;
        }
        e.kind = c == '<' ? MaskElemKind::choice : c == '[' ? MaskElemKind::exclude : MaskElemKind::literal;
        e.end = i + 1;
        return true;
    }
    default:
        if (!is_class_char(c)) {
            invalid = true;
            return false;
        }
        e.kind = MaskElemKind::klass;
        e.end = off + 1;
        return true;
    }
}

bool mask_elem_accepts(const char* mask, const MaskElem& e, char c)
{
    switch (e.kind) {
    case MaskElemKind::choice:
        return listed(mask, e, c);
    case MaskElemKind::exclude:
        return !listed(mask, e, c);
    case MaskElemKind::klass:
        return txt_mask_accepts(c, mask[e.start]) == 1;
    default:
        return false;
    }
}

bool mask_text_fits(const char* mask, const char* text)
{
    if (mask == nullptr || text == nullptr)
        return false;
    const std::size_t len = std::strlen(text);
    std::size_t p = 0, off = 0;
    MaskElem e{};
    bool invalid = false;
    while (mask_next_elem(mask, off, e, invalid)) {
        off = e.end;
        if (e.kind == MaskElemKind::space || e.kind == MaskElemKind::literal || e.kind == MaskElemKind::point)
            continue;
        const char c = p < len ? text[p] : ' ';
        if (!mask_elem_accepts(mask, e, c))
            return false;
        // Counts padded positions too: "A" against <A>< > ends with p = 2, len = 1 and fits.
        ++p;
    }
    return !invalid && p >= len;
}
