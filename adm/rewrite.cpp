#include "adm/rewrite.h"

#include "adm/board.h"
#include "adm/cp437.h"
#include "adm/format.h"
#include "core/journal.h"
#include "core/userfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 512;
// A record that a board keeps changing is tested again at most so often;
// then the image read last, just before the write, is the one written from.
constexpr int kRereads = 5;

// The whole image is compared, so a difference in bytes that no field shows counts too.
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

// Fills the slot from its tested image, which the caller sets first. It runs again for a record
// that moved, so change may be called several times for one record and has to start from user_rec
// each time.
void apply(const AdmSelection& sel, const std::function<void()>& change, std::uint64_t n, Slot& s)
{
    s.matched = sel.selects(n, s.tested);
    s.out = s.tested;
    if (s.matched) {
        user_rec = s.tested;
        change();
        s.out = user_rec;
    }
    // A selected record that already holds the new values counts as matched but not as changed,
    // and is not written.
    s.changed = s.matched && !same(s.out, s.tested);
}

void describe(std::FILE* report, std::uint64_t n, const UserRecord& before, const UserRecord& after)
{
    // The name comes from the old image, so a renamed user is listed under the name still in the
    // file.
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

// The runs of records written so far, each with the images its records had
// just before (the last read under the lock): a command that cannot finish
// puts them back, so that it is all or none. The images of all runs lie in
// one array reserved once for the whole range, so that keeping them costs a
// copy and no allocation a record. What was written is not kept: the change
// depends on nothing but the image, so it is made again from the old one
// when needed.
struct Run {
    std::uint16_t first = 0;
    std::size_t at = 0; // where its images start in Written's arrays
    std::size_t count = 0;
    bool failed = false; // its write failed, and may have torn any of it
};
struct Written {
    std::vector<Run> runs;
    std::vector<UserRecord> before;
    // The image written over record n, whose old image was before.
    std::function<UserRecord(std::uint64_t n, const UserRecord& before)> written_from;
};

// What putting back left changed: how many records, and the first and last.
struct Left {
    std::uint64_t count = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    void add(std::uint64_t n, std::uint64_t k)
    {
        if (count == 0 || n < first)
            first = n;
        last = std::max(last, n + k - 1);
        count += k;
    }
};

// Writes the old images back, last run first, into the file open now (the
// one the runs went into, even when another name leads elsewhere), and
// syncs it. A record that no longer holds what was written (a board that
// takes no lock wrote it since) is left as it is; a run whose write failed
// is put back whole. What could not be put back is counted.
Left put_back(const Written& w)
{
    Left left;
    std::vector<UserRecord> now;
    for (auto r = w.runs.rbegin(); r != w.runs.rend(); ++r) {
        now.resize(r->count);
        if (user_read_block(r->first, now.data(), r->count) < r->count) {
            left.add(r->first, r->count);
            continue;
        }
        for (std::size_t i = 0; i < r->count; ++i)
            if (r->failed || same(now[i], w.written_from(r->first + i, w.before[r->at + i])))
                now[i] = w.before[r->at + i];
        if (user_write_block(r->first, now.data(), r->count) != 0)
            left.add(r->first, r->count);
    }
    if (!w.runs.empty() && left.count == 0 && !user_file.sync()) {
        left = Left{};
        for (const Run& r : w.runs)
            left.add(r.first, r.count);
    }
    return left;
}

// Fails with why, once what was written is put back, saying whether it was.
[[noreturn]] void fail_all_or_none(const std::string& why, const Written& w)
{
    const Left left = put_back(w);
    if (left.count == 0)
        adm_fail(why + "; no record was changed");
    adm_fail(why + "; putting back the records written before failed too: " + std::to_string(left.count)
        + " records between record " + std::to_string(left.first) + " and record " + std::to_string(left.last)
        + " may keep the change");
}

// Says on standard error how many of records [first, last) the selection
// takes now, before any changes: "N records match." ("1 record matches."),
// as the screen's group commands ask their question with the count. Said
// as the other notes on standard error are: a lost one does not stop the
// change, and the end of the output reports it.
void say_matches(const AdmSelection& sel, std::uint64_t first, std::uint64_t last)
{
    std::uint64_t matched = 0;
    std::vector<UserRecord> images(kBlock);
    for (std::uint64_t at = first; at < last; at += kBlock) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, last - at));
        const std::size_t got = user_read_block(static_cast<std::uint16_t>(at), images.data(), want);
        for (std::size_t i = 0; i < got; ++i)
            matched += sel.selects(at + i, images[i]) ? 1 : 0;
        if (got < want)
            break;
    }
    std::fprintf(stderr, "%s.\n", adm_count(matched, "record matches", "records match").c_str());
}

} // namespace

AdmRewriteResult adm_rewrite(const AdmSelection& sel, const std::function<void()>& change, bool dry_run,
    std::FILE* report, JrnEntry* journal)
{
    AdmRewriteResult result;
    // A size the system cannot tell is no empty file.
    if (user_file.size() < 0)
        adm_fail(std::string(USERS_BBS) + ": its size cannot be read: " + std::strerror(errno));
    std::uint64_t count = user_record_count();
    if (count > USER_MAX_RECORDS)
        count = USER_MAX_RECORDS; // records past 65,534 are never written
    if (sel.kind == AdmSelection::one && sel.record >= count)
        adm_fail(std::string(USERS_BBS) + ": has no record " + std::to_string(sel.record) + " (it holds "
            + adm_count(count, "record", "records") + ")");
    std::vector<Slot> slots(kBlock);
    std::vector<UserRecord> images(kBlock);
    Written written;
    written.written_from = [&sel, &change](std::uint64_t n, const UserRecord& before) {
        Slot s;
        s.tested = before;
        apply(sel, change, n, s);
        return s.out;
    };
    // The work went into a file that the name no longer leads to: it is put
    // back out of it, and the caller does it again in the new one.
    const auto replaced = [&written, &result, dry_run] {
        if (dry_run || !user_file_replaced())
            return false;
        put_back(written);
        result = AdmRewriteResult{};
        result.replaced = true;
        return true;
    };
    std::uint64_t first = 0;
    std::uint64_t last = count;
    if (sel.kind == AdmSelection::one) {
        first = sel.record;
        last = first + 1;
    }
    say_matches(sel, first, last);
    if (!dry_run) {
        written.before.reserve(static_cast<std::size_t>(last - first));
    }
    for (std::uint64_t at = first; at < last; at += kBlock) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, last - at));
        const auto start = static_cast<std::uint16_t>(at);
        std::size_t got = user_read_block(start, images.data(), want);
        if (got < want)
            fail_all_or_none(
                std::string(USERS_BBS) + ": cannot be read at record " + std::to_string(at + got), written);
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
                fail_all_or_none(
                    std::string(USERS_BBS) + ": cannot be read at record " + std::to_string(at), written);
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
        // The block from its first changed record to its last in one
        // write: a write a run of changes cost a system call for each of
        // them where a selection picks every other record. The records
        // between that do not change go out as they were just read again,
        // and are put back as such.
        std::size_t first_changed = got;
        std::size_t last_changed = 0;
        for (std::size_t i = 0; i < got; ++i) {
            if (!slots[i].changed)
                continue;
            first_changed = std::min(first_changed, i);
            last_changed = i;
        }
        if (first_changed < got) {
            Run run;
            run.first = static_cast<std::uint16_t>(at + first_changed);
            run.at = written.before.size();
            run.count = last_changed + 1 - first_changed;
            for (std::size_t i = first_changed; i <= last_changed; ++i) {
                images[i] = slots[i].changed ? slots[i].out : slots[i].tested;
                written.before.push_back(slots[i].tested);
            }
            // Noted before the write, so that a write torn part way is put
            // back too.
            written.runs.push_back(run);
            if (user_write_block(run.first, images.data() + first_changed, run.count) != 0) {
                written.runs.back().failed = true;
                fail_all_or_none(
                    std::string(USERS_BBS) + ": cannot be written at record " + std::to_string(run.first),
                    written);
            }
        }
        if (replaced())
            return result;
    }
    if (!dry_run && result.changed > 0 && !user_file.sync())
        fail_all_or_none(std::string(USERS_BBS) + ": cannot be written to the disk", written);
    // Once more after the sync, before the command says it is done.
    static_cast<void>(replaced());
    return result;
}

AdmRewriteResult adm_rewrite_followed(AdmBoard& board, const AdmSelection& sel,
    const std::function<void()>& change, bool dry_run, std::FILE* report, JrnEntry* journal)
{
    board.backup_users();
    for (int tries = 0;; ++tries) {
        const AdmRewriteResult r = adm_rewrite(sel, change, dry_run, report, journal);
        if (!r.replaced)
            return r;
        if (tries == ADM_REPLACEMENTS)
            adm_fail(std::string(USERS_BBS) + ": " + ADM_REPLACED_TEXT + "; no record was changed");
        std::fprintf(stderr, "zoltadm: %s\n", ADM_REPLACED_NOTE);
        board.follow_replacement();
        board.backup_users();
    }
}
