// mkbbs: makes a BBS directory to try the editor on and to test and measure
// it with.
//
//   mkbbs DIR [--users N] [--seed S] [--lastread-flag 0|1] [--partial]
//
// writes DIR/USERS.BBS with N plausible users (300 unless told; at most
// 65,535), DIR/LASTREAD.BBS with one 400-byte record per user, and
// DIR/CONFIG.BBS of 9,711 bytes whose last-read flag (byte 805) is set
// unless --lastread-flag 0 is given. --partial ends USERS.BBS with a piece of
// a record, as a file cut short by a crash would. The same seed always gives
// the same files.
//
// Every kind of field is in use: mixed-case names and cities, passwords,
// telephone numbers and "None", dates of several years written MM-DD-YY and
// some MM/DD/YY, times HH:MM, flags, users marked deleted and NoKill, numbers
// from 0 to 65535, and on some users the bytes the editor must keep as found
// (attribute bit 7 and bytes 150 to 157).
//
// Each 16-bit word of a user's LASTREAD.BBS record holds the user's number
// plus one, so that the records can be told apart (and from the all-zero
// record the editor appends for a new user).
#include "core/record.h"
#include "core/userfile.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A small generator of our own: the same numbers for a seed on every
// system and with every standard library.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    unsigned below(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& a) { return a[below(N)]; }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 40> kFirstNames{
    "John",
    "Mary",
    "Robert",
    "Patricia",
    "Michael",
    "Linda",
    "William",
    "Barbara",
    "David",
    "Susan",
    "James",
    "Karen",
    "Thomas",
    "Nancy",
    "Charles",
    "Lisa",
    "Daniel",
    "Betty",
    "Mark",
    "Sandra",
    "Paul",
    "Donna",
    "Steven",
    "Carol",
    "Kevin",
    "Ruth",
    "Brian",
    "Sharon",
    "George",
    "Laura",
    "Edward",
    "Cynthia",
    "Ronald",
    "Amy",
    "Anthony",
    "Angela",
    "Kenneth",
    "Helen",
    "Jeff",
    "Brenda",
};
constexpr std::array<std::string_view, 40> kLastNames{
    "Smith",
    "Johnson",
    "Williams",
    "Jones",
    "Brown",
    "Davis",
    "Miller",
    "Wilson",
    "Moore",
    "Taylor",
    "Anderson",
    "Thomas",
    "Jackson",
    "White",
    "Harris",
    "Martin",
    "Thompson",
    "Garcia",
    "Martinez",
    "Robinson",
    "Clark",
    "Rodriguez",
    "Lewis",
    "Lee",
    "Walker",
    "Hall",
    "Allen",
    "Young",
    "Hernandez",
    "King",
    "Wright",
    "Lopez",
    "Hill",
    "Scott",
    "Green",
    "Adams",
    "Baker",
    "Gonzalez",
    "Nelson",
    "Carter",
};
constexpr std::array<std::string_view, 30> kCities{
    "Boston, Ma",
    "New York, Ny",
    "Chicago, Il",
    "Houston, Tx",
    "Phoenix, Az",
    "Philadelphia, Pa",
    "San Antonio, Tx",
    "San Diego, Ca",
    "Dallas, Tx",
    "San Jose, Ca",
    "Austin, Tx",
    "Columbus, Oh",
    "Fort Worth, Tx",
    "Charlotte, Nc",
    "Detroit, Mi",
    "El Paso, Tx",
    "Memphis, Tn",
    "Seattle, Wa",
    "Denver, Co",
    "Washington, Dc",
    "Nashville, Tn",
    "Baltimore, Md",
    "Louisville, Ky",
    "Portland, Or",
    "Milwaukee, Wi",
    "Albuquerque, Nm",
    "Tucson, Az",
    "Fresno, Ca",
    "Atlanta, Ga",
    "Salt Lake City, Ut",
};
constexpr std::array<std::string_view, 24> kPasswords{
    "Sunshine",
    "Dragon",
    "Letmein",
    "Monkey",
    "Shadow",
    "Master",
    "Qwerty",
    "Baseball",
    "Football",
    "Welcome",
    "Abc123",
    "Trustno1",
    "Modem",
    "Zmodem",
    "Fidonet",
    "Download",
    "Secret",
    "Opensesame",
    "Pa55word",
    "Blue Sky",
    "Hacker",
    "Ansi",
    "Doorway",
    "Sysop123",
};

constexpr int kMaxUsers = 65535;

void put_text(UserRecord& r, int field, std::string_view text)
{
    const std::size_t len = std::min(text.size(), rec_text_layout[field].capacity);
    std::uint8_t* stored = r.text(field);
    stored[0] = static_cast<std::uint8_t>(len);
    std::memcpy(stored + 1, text.data(), len);
}

std::string two_digits(unsigned n)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", n % 100);
    return buf;
}

std::string phone(Random& rnd)
{
    if (rnd.chance(20))
        return "None";
    char buf[16];
    std::snprintf(
        buf, sizeof buf, "%03u-%03u-%04u", 200 + rnd.below(800), 200 + rnd.below(800), rnd.below(10000));
    return buf;
}

// Dates over several years, most written with '-' and some with '/'.
std::string date(Random& rnd)
{
    const char sep = rnd.chance(15) ? '/' : '-';
    return two_digits(1 + rnd.below(12)) + sep + two_digits(1 + rnd.below(28)) + sep
        + two_digits(86 + rnd.below(8));
}

std::string time_of_day(Random& rnd) { return two_digits(rnd.below(24)) + ':' + two_digits(rnd.below(60)); }

constexpr std::array<std::uint16_t, 8> kSecLevels{0, 5, 10, 10, 20, 50, 100, 65535};

UserRecord make_user(int n, Random& rnd)
{
    UserRecord r{};
    std::string name;
    if (n == 0)
        name = "Sysop";
    else
        name = std::string(rnd.pick(kFirstNames)) + ' '
            + (rnd.chance(20) ? std::string(1, static_cast<char>('A' + rnd.below(26))) + ". " : "")
            + std::string(rnd.pick(kLastNames));
    put_text(r, FLD_NAME, name);
    put_text(r, FLD_CITY_STATE, rnd.pick(kCities));
    put_text(r, FLD_PASSWORD, rnd.pick(kPasswords));
    put_text(r, FLD_DATA_PHONE, phone(rnd));
    put_text(r, FLD_HOME_PHONE, phone(rnd));
    put_text(r, FLD_TIME_LAST_ON, time_of_day(rnd));
    put_text(r, FLD_DATE_LAST_ON, date(rnd));

    std::uint8_t attr = static_cast<std::uint8_t>(rnd.below(128) & ~(ATTR_DELETED | ATTR_NO_KILL));
    const bool deleted = n != 0 && rnd.chance(8);
    if (deleted)
        attr |= ATTR_DELETED;
    if (n == 0 || (!deleted && rnd.chance(10)))
        attr |= ATTR_NO_KILL;
    // What other programs keep in the bytes this editor does not use.
    if (rnd.chance(5))
        attr |= 0x80;
    r.attr() = attr;
    if (rnd.chance(5))
        for (std::size_t i = 0; i < UR_RESERVED_SIZE; ++i)
            r.bytes[UR_RESERVED + i] = static_cast<std::uint8_t>(1 + rnd.below(255));

    for (int g = 0; g < REC_FLAG_BYTES; ++g)
        r.flags()[g] = rnd.chance(30) ? 0 : static_cast<std::uint8_t>(rnd.below(256));

    const unsigned times_on = rnd.chance(10) ? 0 : 1 + rnd.below(2000);
    const std::uint16_t numbers[REC_NUMBER_FIELDS] = {
        static_cast<std::uint16_t>(rnd.chance(40) ? 0 : rnd.below(5000)), // Credit
        static_cast<std::uint16_t>(rnd.chance(70) ? 0 : rnd.below(500)), // Pending
        static_cast<std::uint16_t>(rnd.below(times_on + 1)), // TimesPosted
        static_cast<std::uint16_t>(rnd.chance(3) ? 65535 : rnd.below(60000)), // HighMsgRead
        n == 0 ? std::uint16_t{65535} : (deleted ? std::uint16_t{0} : rnd.pick(kSecLevels)), // SecLevel
        static_cast<std::uint16_t>(times_on), // NumTimesOn
        static_cast<std::uint16_t>(rnd.below(times_on / 4 + 1)), // NumUploads
        static_cast<std::uint16_t>(rnd.below(times_on + 1)), // NumDownloads
        static_cast<std::uint16_t>(rnd.chance(2) ? 65535 : rnd.below(20000)), // UploadK
        static_cast<std::uint16_t>(rnd.below(65536)), // DownloadK
        static_cast<std::uint16_t>(rnd.chance(50) ? 0 : rnd.below(1000)), // TodayK
        static_cast<std::uint16_t>(rnd.below(121)), // ElapsedTime
        static_cast<std::uint16_t>(rnd.pick(std::array<std::uint16_t, 4>{23, 24, 25, 0})), // ScrnLen
    };
    for (int i = 0; i < REC_NUMBER_FIELDS; ++i)
        r.set_number(i, numbers[i]);
    if (deleted)
        r.set_number(FLD_CREDIT - FLD_CREDIT, 0);
    return r;
}

struct Options {
    std::string dir;
    long users = 300;
    std::uint64_t seed = 1;
    int lastread_flag = 1;
    bool partial = false;
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr,
        "mkbbs: %s\nusage: mkbbs DIR [--users N] [--seed S] [--lastread-flag 0|1] [--partial]\n", why);
    std::exit(2);
}

bool parse_number(const char* text, unsigned long long max, unsigned long long& out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max || text[0] == '-')
        return false;
    out = v;
    return true;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long long v = 0;
        if (a == "--users") {
            if (!parse_number(value, kMaxUsers, v))
                usage("--users takes a number from 0 to 65535");
            o.users = static_cast<long>(v);
            ++i;
        } else if (a == "--seed") {
            if (!parse_number(value, UINT64_MAX, v))
                usage("--seed takes a number");
            o.seed = v;
            ++i;
        } else if (a == "--lastread-flag") {
            if (!parse_number(value, 1, v))
                usage("--lastread-flag takes 0 or 1");
            o.lastread_flag = static_cast<int>(v);
            ++i;
        } else if (a == "--partial") {
            o.partial = true;
        } else if (!a.empty() && a[0] != '-' && o.dir.empty()) {
            o.dir = a;
        } else {
            usage(("unexpected argument: " + std::string(a)).c_str());
        }
    }
    if (o.dir.empty())
        usage("no directory given");
    return o;
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkbbs: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    std::error_code ec;
    std::filesystem::create_directories(o.dir, ec);
    if (ec) {
        std::fprintf(stderr, "mkbbs: cannot make %s: %s\n", o.dir.c_str(), ec.message().c_str());
        return 1;
    }
    const std::filesystem::path dir(o.dir);

    Random rnd(o.seed);
    std::vector<std::uint8_t> users;
    users.reserve(static_cast<std::size_t>(o.users + 1) * USER_RECORD_SIZE);
    std::vector<std::uint8_t> lastread;
    lastread.reserve(static_cast<std::size_t>(o.users) * LASTREAD_RECORD_SIZE);
    for (long n = 0; n < o.users; ++n) {
        const UserRecord r = make_user(static_cast<int>(n), rnd);
        users.insert(users.end(), r.bytes, r.bytes + USER_RECORD_SIZE);
        const auto id = static_cast<std::uint16_t>(n + 1);
        for (std::size_t i = 0; i < LASTREAD_RECORD_SIZE / 2; ++i) {
            lastread.push_back(static_cast<std::uint8_t>(id & 0xFF));
            lastread.push_back(static_cast<std::uint8_t>(id >> 8));
        }
    }
    if (o.partial) {
        // The first part of one more user: a record that was never finished.
        const UserRecord r = make_user(static_cast<int>(o.users), rnd);
        users.insert(users.end(), r.bytes, r.bytes + 1 + rnd.below(USER_RECORD_SIZE - 1));
    }

    std::vector<std::uint8_t> config(CONFIG_BBS_SIZE, 0);
    config[CONFIG_LASTREAD_FLAG] = static_cast<std::uint8_t>(o.lastread_flag);

    if (!write_file(dir / "USERS.BBS", users) || !write_file(dir / "LASTREAD.BBS", lastread)
        || !write_file(dir / "CONFIG.BBS", config))
        return 1;
    std::printf("mkbbs: %ld users in %s (last-read flag %s%s)\n", o.users, o.dir.c_str(),
        o.lastread_flag ? "set" : "clear", o.partial ? ", partial record at the end" : "");
    return 0;
}
