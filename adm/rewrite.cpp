#include "adm/rewrite.h"

#include "adm/cp437.h"
#include "adm/format.h"
#include "core/journal.h"
#include "core/userfile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 512;
// A record that a board keeps changing is tested again at most so often;
// then the image read last, just before the write, is the one written from.
constexpr int kRereads = 5;

bool same(const UserRecord& a, const UserRecord& b)
{
    return std::memcmp(a.bytes, b.bytes, USER_RECORD_SIZE) == 0;
}

struct Slot {
    UserRecord tested; // the image the selection and the change saw
    UserRecord out; // what is written
    bool matched = false;
    bool changed = false;
};

void apply(const AdmSelection& sel, const std::function<void()>& change, std::uint64_t n, Slot& s)
{
    s.matched = sel.selects(n, s.tested);
    s.out = s.tested;
    if (s.matched) {
        user_rec = s.tested;
        change();
        s.out = user_rec;
    }
    s.changed = s.matched && !same(s.out, s.tested);
}

void describe(std::FILE* report, std::uint64_t n, const UserRecord& before, const UserRecord& after)
{
    std::string line
        = "Record " + std::to_string(n) + " " + cp437_to_utf8(adm_field_string(before, FLD_NAME)) + ":";
    for (int f = 0; f < REC_FIELDS; ++f) {
        const std::string old_text = adm_field_string(before, f);
        const std::string now = adm_field_string(after, f);
        if (now != old_text)
            line += std::string(" ") + FieldLabels[static_cast<std::size_t>(f)] + " \""
                + cp437_to_utf8(old_text) + "\" -> \"" + cp437_to_utf8(now) + "\"";
    }
    std::fprintf(report, "%s\n", line.c_str());
}

} // namespace

AdmRewriteResult adm_rewrite(const AdmSelection& sel, const std::function<void()>& change, bool dry_run,
    std::FILE* report, JrnEntry* journal)
{
    AdmRewriteResult result;
    std::uint64_t count = user_record_count();
    if (count > USER_MAX_RECORDS)
        count = USER_MAX_RECORDS; // records past 65,534 are never written
    if (sel.kind == AdmSelection::one && sel.record >= count)
        adm_fail("USERS.BBS: has no record " + std::to_string(sel.record) + " (it holds "
            + std::to_string(count) + ")");
    std::vector<Slot> slots(kBlock);
    std::vector<UserRecord> images(kBlock);
    std::uint64_t first = 0;
    std::uint64_t last = count;
    if (sel.kind == AdmSelection::one) {
        first = sel.record;
        last = first + 1;
    }
    for (std::uint64_t at = first; at < last; at += kBlock) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, last - at));
        const auto start = static_cast<std::uint16_t>(at);
        std::size_t got = user_read_block(start, images.data(), want);
        if (got < want)
            adm_fail("USERS.BBS: cannot be read at record " + std::to_string(at + got));
        bool any = false;
        for (std::size_t i = 0; i < got; ++i) {
            slots[i].tested = images[i];
            apply(sel, change, at + i, slots[i]);
            any = any || slots[i].changed;
        }
        // Written ahead before the read again, which stays just before the
        // writes; a record it finds changed is said again.
        const bool journalled = journal != nullptr && any && !dry_run;
        if (journalled) {
            for (std::size_t i = 0; i < got; ++i)
                if (slots[i].changed)
                    journal->record(static_cast<std::uint32_t>(at + i), slots[i].tested, slots[i].out);
            if (!journal->write_ahead())
                adm_fail(std::string(JRN_FILE) + ": cannot be written; record " + std::to_string(at)
                    + " on were not changed");
        }
        // What is about to be written is read again; a record someone
        // changed meanwhile is tested and changed anew from its new image.
        for (int pass = 0; any && !dry_run && pass < kRereads; ++pass) {
            if (user_read_block(start, images.data(), got) < got)
                adm_fail("USERS.BBS: cannot be read at record " + std::to_string(at));
            bool moved = false;
            any = false;
            for (std::size_t i = 0; i < got; ++i) {
                if (!same(images[i], slots[i].tested)) {
                    slots[i].tested = images[i];
                    apply(sel, change, at + i, slots[i]);
                    moved = true;
                    if (journalled)
                        journal->record(
                            static_cast<std::uint32_t>(at + i), slots[i].tested, slots[i].out, true);
                }
                any = any || slots[i].changed;
            }
            if (!moved)
                break;
        }
        if (journalled && journal->pending() && !journal->write_ahead())
            adm_fail(std::string(JRN_FILE) + ": cannot be written; record " + std::to_string(at)
                + " on were not changed");
        for (std::size_t i = 0; i < got; ++i) {
            result.matched += slots[i].matched ? 1 : 0;
            result.changed += slots[i].changed ? 1 : 0;
            if (dry_run && slots[i].changed)
                describe(report, at + i, slots[i].tested, slots[i].out);
        }
        if (dry_run)
            continue;
        // Each run of changed records in one write; the others are not
        // written at all.
        for (std::size_t i = 0; i < got;) {
            if (!slots[i].changed) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < got && slots[j].changed) {
                images[j] = slots[j].out;
                ++j;
            }
            if (user_write_block(static_cast<std::uint16_t>(at + i), images.data() + i, j - i) != 0)
                adm_fail("USERS.BBS: cannot be written at record " + std::to_string(at + i));
            i = j;
        }
    }
    if (!dry_run && result.changed > 0 && !user_file.sync())
        adm_fail("USERS.BBS: cannot be written to the disk");
    return result;
}
