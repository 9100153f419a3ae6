// Writes a GEDCOM 5.5.1 file as a Windows genealogy program would: Windows-1252
// text, mostly CR LF line ends with runs of LF and a few lone CRs, individuals,
// families and multimedia records whose media files lie in thousands of folders.
// The same count and seed always give the same bytes.
//
// --dense writes the other shape: per media file one short individual and one
// short multimedia record, nothing else, over tens of thousands of folders
// under four roots, as written by a program run from C:\Gen\tree.ged.
// --dense --utf8 writes its twin in UTF-8: the same records, with ä, ö and é
// in the folder names and keywords.
//
//   gen_gedcom [--dense [--utf8]] MEDIA_RECORDS OUT_FILE [SEED]

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Words = std::span<const std::string_view>;

// Windows-1252 letters are single bytes, written as octal escapes (\351 = é)
// since a hex escape would swallow the letters after it.
constexpr std::string_view kUsers[] = {"Anna",  "Margaret", "J\366rg",       "peter",
                                       "Sofie", "Ren\351",  "Linda Johnson", "Bj\366rn"};
// These tables are part of the output's definition: Pick turns a draw into an index modulo the
// table size, so adding, removing or moving an entry changes what a given seed writes.
constexpr std::string_view kMaleNames[] = {
    "John",     "William",  "James",    "Carl",     "Johan",   "Erik",   "Fran\347ois",
    "Jos\351",  "Bj\366rn", "S\366ren", "Heinrich", "Patrick", "Thomas", "Anders",
    "Giovanni", "Jan",      "Nils",     "Ole",      "Pierre",  "Georg"};
constexpr std::string_view kFemaleNames[] = {
    "Mary",   "Anna",     "Elizabeth", "Maria",     "Kristina", "Ren\351e", "Zo\353",
    "Ingrid", "Margaret", "Sarah",     "Hedwig",    "Brigitte", "Astrid",   "Ellen",
    "Karin",  "Ag\350s",  "Dolores",   "Ann-Marie", "Helga",    "Birgit"};
// Sixty distinct names. DenseWriter counts through this table and kCategories to build its
// folders, so a repeated entry in either would give it two equal paths.
constexpr std::string_view kSurnames[] = {
    "Smith",       "Johnson",    "Brown",        "M\374ller",   "Sj\366berg",  "Gau\337",
    "Lef\350vre",  "O'Brien",    "van der Berg", "de la Cruz",  "Andersson",   "Nielsen",
    "\330degaard", "Pe\361a",    "Garc\355a",    "Kowalski",    "Lindqvist",   "Schr\366der",
    "Dubois",      "Rossi",      "Murphy",       "Walsh",       "Eriksson",    "Hansen",
    "Fischer",     "Wagner",     "Bergstr\366m", "Carlsson",    "Martin",      "Bernard",
    "Taylor",      "Wilson",     "Jensen",       "Pedersen",    "Olsen",       "Weber",
    "Becker",      "Schulz",     "Hoffmann",     "Koch",        "Fran\347ois", "Leclerc",
    "Moreau",      "Svensson",   "Gustafsson",   "MacDonald",   "Campbell",    "Stewart",
    "Kelly",       "Byrne",      "Holm",         "Dahl",        "Str\366m",    "\305berg",
    "Nystr\366m",  "Jim\351nez", "L\363pez",     "Mart\355nez", "Novak",       "Horv\341th"};
constexpr std::string_view kCategories[] = {"Photos",
                                            "Documents",
                                            "Census",
                                            "Birth Certificates",
                                            "Marriage Records",
                                            "Headstones",
                                            "Newspaper Clippings",
                                            "Letters",
                                            "Military",
                                            "Immigration",
                                            "Church Records",
                                            "Portraits",
                                            "Wills & Probate",
                                            "F\366rsamling",
                                            "Kirchenb\374cher",
                                            "\311tat civil"};
constexpr std::string_view kSubs[] = {"Scans",
                                      "Originals",
                                      "Wedding",
                                      "Christmas",
                                      "Farm",
                                      "School",
                                      "Portraits",
                                      "Grave Stones",
                                      "Old House",
                                      "Reunion",
                                      "\311glise Saint-Pierre",
                                      "Gro\337eltern",
                                      "Sm\345land",
                                      "Letters home",
                                      "WW1",
                                      "WW2",
                                      "Ship manifests",
                                      "Confirmation",
                                      "Baptism",
                                      "Emigration",
                                      "Summer",
                                      "Misc",
                                      "To sort",
                                      "Negatives"};
constexpr std::string_view kPlaces[] = {"G\366teborg, V\344stra G\366taland, Sweden",
                                        "M\374nchen, Bayern, Germany",
                                        "Qu\351bec, Qu\351bec, Canada",
                                        "Springfield, Illinois, USA",
                                        "Cork, County Cork, Ireland",
                                        "Malm\366, Sk\345ne, Sweden",
                                        "Z\374rich, Switzerland",
                                        "\305lesund, M\370re og Romsdal, Norway",
                                        "Lyon, Rh\364ne, France",
                                        "Boston, Suffolk, Massachusetts, USA",
                                        "Aarhus, Denmark",
                                        "Sevilla, Andaluc\355a, Spain",
                                        "London, England",
                                        "V\344xj\366, Kronoberg, Sweden",
                                        "K\366ln, Nordrhein-Westfalen, Germany",
                                        "Minneapolis, Hennepin, Minnesota, USA"};
// No entry holds a blank or a comma, the two separators used between keywords, so each stays one
// keyword when joined. Bare numbers, hyphens and mixed case are there to vary what a reader must
// split and sort.
constexpr std::string_view kKeywords[] = {
    "wedding",     "portrait",   "family",    "Christmas", "church", "farm",         "school",
    "military",    "emigration", "grave",     "baptism",   "census", "letter",       "Sweden",
    "Germany",     "Ireland",    "summer",    "house",     "ship",   "Confirmation", "siblings",
    "G\366teborg", "M\374nchen", "Z\374rich", "co-op",     "1920s",  "1950s",        "10",
    "2",           "unknown",    "to-do",     "Reunion",   "Photos", "scan",         "original"};
// The double quotes are part of the text written. Inside them stand blanks, and in one phrase a
// comma, which would separate keywords if they stood outside.
constexpr std::string_view kPhrases[] = {"\"Family reunion\"",       "\"St. Mary's church\"",
                                         "\"Old farm, Sm\345land\"", "\"Grandma's 80th\"",
                                         "\"Ellis Island\"",         "\"Sankt G\366ran\""};
constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Four of the eight entries are empty, so half the dates carry no prefix.
constexpr std::string_view kDatePrefixes[] = {"", "", "", "", "ABT ", "BEF ", "AFT ", "EST "};

// splitmix64: small, fast and the same everywhere, unlike the standard distributions.
class Rng final {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // The state only steps by a constant, wrapping at 64 bits, and the mixing works on a copy. The
    // sequence therefore depends on nothing but the seed, and a seed of zero is as good as
    // another.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 and takes one draw. n must not be zero, since it is the divisor. The modulo
    // favours low values slightly, which is negligible for an n this far below 2^64.
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    // True for n in 1000 draws on average: PerMille(700) holds for 0 to 699. It takes one draw
    // whichever way it falls.
    bool PerMille(std::uint64_t n) { return Below(1000) < n; }
    // The table must not be empty. The view returned points into the table's own text, so it stays
    // valid for the whole run when the table is one of the constants above.
    std::string_view Pick(Words words) { return words[Below(words.size())]; }

private:
    std::uint64_t state_;
};

// Buffers the output and ends each line the way the file's line-end mix says.
class Writer final {
public:
    // The line ends get a generator of their own, so they use up no draws of the records'
    // generator. The spare 4096 bytes are for the line that crosses the flush mark, as the size is
    // checked only once a line is complete.
    Writer(std::FILE* out, std::uint64_t seed) : out_(out), ends_(seed) {
        buf_.reserve(kFlushAt + 4096);
    }

    void Put(std::string_view text) { buf_.append(text); }
    void Put(char c) { buf_.push_back(c); }
    // Numbers must arrive as std::uint64_t: a plain int would convert equally well to char, and
    // the call would be ambiguous.
    void Put(std::uint64_t n) {
        // The largest 64-bit number has 20 digits, so with the closing null 21 of these bytes are
        // used at most.
        char digits[24];
        const int len =
            std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
        buf_.append(digits, static_cast<std::size_t>(len));
    }

    // The fold writes the parts from left to right. With an empty text as its only part it just
    // ends a line that Put has begun.
    template <typename... Parts>
    void Line(const Parts&... parts) {
        (Put(parts), ...);
        EndLine();
    }

    // The last line always gets CR LF, as the writing program ends its file.
    void Finish() {
        // Callers write the last line with Put and then call this once. It is also what writes out
        // the rest of the buffer: there is no destructor to do it, so without this call the tail
        // of the file would be missing.
        buf_ += "\r\n";
        ++lines_;
        Flush();
    }

    std::uint64_t Lines() const { return lines_; }
    std::uint64_t LfEnds() const { return lfEnds_; }
    std::uint64_t CrEnds() const { return crEnds_; }
    // Counts bytes handed to the stream, not those still in the buffer, so it is the file's size
    // only after Finish.
    std::uint64_t Bytes() const { return bytes_; }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;

    // About 9% of lines end in LF alone, in runs as if pasted in from another
    // tool; one in two thousand ends in a lone CR.
    void EndLine() {
        ++lines_;
        // A run can start only outside another one. On average 999 other lines pass before a run
        // of about 100 starts, and 100.5 / 1099.5 gives the 9%. The line that draws the start is
        // itself the first of the run.
        if (lfRun_ == 0 && ends_.Below(1000) == 0) {
            lfRun_ = 1 + ends_.Below(200);
        }
        // Lines within a run take no draw; the run's length was fixed when it began.
        if (lfRun_ > 0) {
            --lfRun_;
            ++lfEnds_;
            buf_ += '\n';
        } else if (ends_.Below(2000) == 0) {
            ++crEnds_;
            buf_ += '\r';
        } else {
            buf_ += "\r\n";
        }
        // Checked after the whole line, so the buffer may pass the mark by one line's length.
        if (buf_.size() >= kFlushAt) {
            Flush();
        }
    }

    void Flush() {
        // A short write ends the program at once with status 1, leaving the incomplete file in
        // place. Callers therefore need no error check after each line.
        if (std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) {
            std::fprintf(stderr, "gen_gedcom: write failed: %s\n", std::strerror(errno));
            std::exit(1);
        }
        bytes_ += buf_.size();
        buf_.clear();
    }

    // Borrowed: the caller opens the stream and closes it after Finish.
    std::FILE* out_;
    Rng ends_;
    std::string buf_;
    // Lines of the current run still to be ended by LF alone; zero outside a run.
    std::uint64_t lfRun_ = 0;
    std::uint64_t lines_ = 0;
    std::uint64_t lfEnds_ = 0;
    std::uint64_t crEnds_ = 0;
    std::uint64_t bytes_ = 0;
};

struct Folder {
    std::string path;  // ends with its separator, ready for a file name
    // A view of the entry in kSurnames, so in Windows-1252 even where path is already UTF-8.
    // DenseWriter has to pass it through Text each time it writes it.
    std::string_view surname;
};

// Copies the parts into a new string, so temporaries may be passed. The braces of the call matter
// too: their elements are evaluated from left to right, so draws made inside them come in a fixed
// order, unlike those among plain function arguments.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        out += part;
    }
    return out;
}

// One folder in the style of a family's media collection. Most lie below the
// media folder beside the GEDCOM file (C:\Users\<user>\Documents\Genealogy),
// written absolute or relative; the rest elsewhere on C:, on other drives or a share.
Folder MakeFolder(Rng& rng, std::string_view user) {
    const std::string_view surname = rng.Pick(kSurnames);
    const std::string_view cat = rng.Pick(kCategories);
    // 1850 to 2019. It is drawn even when the path ends up without a year, so the number of draws
    // before the path's kind is settled does not depend on this value's use.
    const std::string year = std::to_string(1850 + rng.Below(170));
    std::string tail = Join({cat, "\\", surname, "\\"});
    // 0 to 3 stop at category and surname, 4 to 7 add a subfolder, 8 and 9 add the year as well. A
    // depth of 8 can give Photos\Smith\Scans\1901\, one of 5 Photos\Smith\Scans\.
    const std::uint64_t depth = rng.Below(10);
    if (depth >= 4) {
        tail += Join({rng.Pick(kSubs), "\\"});
    }
    if (depth >= 8) {
        tail += Join({year, "\\"});
    }
    const std::string home = Join({"C:\\Users\\", user, "\\"});
    // The limits below are running totals in percent: 50 absolute under the media folder, 12
    // relative to it, 8 in a sibling folder, 10 on D:, 8 under Pictures, 7 on E: and the last 5 on
    // the share.
    const std::uint64_t kind = rng.Below(100);
    std::string path;
    if (kind < 50) {
        path = Join({home, "Documents\\Genealogy\\media\\", tail});
    } else if (kind < 62) {
        // One in ten is spelled with a capital M. Windows takes both spellings for the same
        // folder, so a reader that compares folder names byte by byte would see two.
        path = Join({rng.PerMille(100) ? "Media\\" : "media\\", tail});
    } else if (kind < 70) {
        path = Join({"..\\Scans\\", tail});
    } else if (kind < 80) {
        // This branch and the one for E: build their own layout from the surname and leave tail
        // out.
        path = Join({"D:\\Pictures\\", surname, " family\\", rng.Pick(kSubs), "\\"});
    } else if (kind < 88) {
        path = Join({home, "Pictures\\", tail});
    } else if (kind < 95) {
        path = Join({"E:\\Sl\344ktforskning\\Arkiv\\", surname, "\\", year, "\\"});
    } else {
        path = Join({"\\\\NAS\\family\\Genealogy\\", tail});
    }
    return {std::move(path), surname};
}

std::string FileName(Rng& rng, std::uint64_t serial, std::string_view surname,
                     std::string_view* form) {
    // Four digits, 1000 to 9999: serial 1 gives 1001, 8999 gives 9999 and 9000 starts again at
    // 1000. The number is thus not unique in a larger file.
    const std::string number = std::to_string(1000 + serial % 9000);
    // Cases 0 to 3 have one chance in six each and the default takes the remaining two, so half
    // the files are jpg. form is set to a literal, which outlives the call.
    switch (rng.Below(6)) {
        case 0:
            *form = "jpg";
            return Join({"DSC0", number, ".JPG"});
        case 1:
            *form = "tif";
            return Join({"scan_", number, ".tif"});
        case 2:
            *form = "pdf";
            return Join({surname, " letter ", number, ".pdf"});
        case 3:
            *form = "png";
            return Join({"Clipping ", number, ".png"});
        default:
            *form = "jpg";
            return Join({"IMG_", number, ".jpg"});
    }
}

class GedcomWriter final {
public:
    // mediaCount must be at least 1, because people_ and media_ serve as divisors when links are
    // drawn; ParseCount refuses zero. The 1 added to the families keeps their count above zero for
    // fewer than three media records.
    GedcomWriter(Writer& out, std::uint64_t mediaCount, std::uint64_t seed)
        : out_(out),
          rng_(seed),
          media_(mediaCount),
          people_(mediaCount),
          families_(mediaCount / 3 + 1) {
        // Drawn before the folders, since MakeFolder puts the user's name into the absolute paths
        // and the header must name the same user.
        user_ = rng_.Pick(kUsers);
        // Thousands of folders, more for bigger trees, a few of them busy.
        const std::uint64_t folderCount = std::clamp<std::uint64_t>(mediaCount / 10, 200, 20000);
        folders_.reserve(folderCount);
        for (std::uint64_t i = 0; i < folderCount; ++i) {
            folders_.push_back(MakeFolder(rng_, user_));
        }
    }

    // Records of each kind are numbered from 1 without gaps, and links are drawn as 1 plus a
    // number below the count. So each link has its record, though many point forward to one not
    // yet written.
    void Write() {
        Header();
        for (std::uint64_t i = 1; i <= people_; ++i) {
            Individual(i);
        }
        for (std::uint64_t i = 1; i <= families_; ++i) {
            Family(i);
        }
        for (std::uint64_t i = 1; i <= media_; ++i) {
            MediaRecord(i);
        }
        out_.Put("0 TRLR");
        out_.Finish();
    }

    // The number of folders drawn. MakeFolder does not compare its paths, so one drawn twice
    // counts twice.
    std::size_t FolderCount() const { return folders_.size(); }

private:
    void Header() {
        out_.Line("0 HEAD");
        out_.Line("1 SOUR GENWIN");
        out_.Line("2 VERS 4.2.1");
        out_.Line("2 NAME Genealogy for Windows");
        out_.Line("1 DEST GEDCOM");
        out_.Line("1 DATE 14 DEC 2023");
        out_.Line("2 TIME 10:15:00");
        out_.Line("1 SUBM @U1@");
        out_.Line("1 FILE C:\\Users\\", user_, "\\Documents\\Genealogy\\tree.ged");
        out_.Line("1 GEDC");
        out_.Line("2 VERS 5.5.1");
        out_.Line("2 FORM LINEAGE-LINKED");
        out_.Line("1 CHAR ANSI");
        out_.Line("1 LANG English");
        out_.Line("0 @U1@ SUBM");
        out_.Line("1 NAME ", user_);
    }

    // level is the line's level number as text. A result can be "2 DATE ABT 12 MAR 1888" or just
    // "2 DATE 1888".
    void Date(std::string_view level) {
        out_.Put(level);
        out_.Put(" DATE ");
        out_.Put(rng_.Pick(kDatePrefixes));
        // Seven dates in ten have a day and a month, the others only a year. Days stop at 28, so
        // any month can follow.
        if (rng_.PerMille(700)) {
            out_.Put(1 + rng_.Below(28));
            out_.Put(' ');
            out_.Put(rng_.Pick(kMonths));
            out_.Put(' ');
        }
        out_.Line(1750 + rng_.Below(260));
    }

    // Arguments are drawn one statement at a time: their order of evaluation
    // within one call is unspecified, and the output must not depend on the compiler.
    void Change() {
        const std::uint64_t day = 1 + rng_.Below(28);
        const std::string_view month = rng_.Pick(kMonths);
        const std::uint64_t year = 2005 + rng_.Below(19);
        // Hours start at 10, as do minutes and seconds, so that each has two digits without
        // padding: 10 to 23 and 10 to 59.
        const std::uint64_t hour = 10 + rng_.Below(14);
        const std::uint64_t minute = 10 + rng_.Below(50);
        const std::uint64_t second = 10 + rng_.Below(50);
        out_.Line("1 CHAN");
        out_.Line("2 DATE ", day, " ", month, " ", year);
        out_.Line("3 TIME ", hour, ":", minute, ":", second);
    }

    void Individual(std::uint64_t id) {
        const bool male = rng_.Below(2) == 0;
        // Wrapping both tables in Words gives the two arms one type even if the tables come to
        // differ in size. male is drawn once and used again for SEX, so name and sex agree.
        const std::string_view given = rng_.Pick(male ? Words(kMaleNames) : Words(kFemaleNames));
        const std::string_view surname = rng_.Pick(kSurnames);
        out_.Line("0 @I", id, "@ INDI");
        out_.Line("1 NAME ", given, " /", surname, "/");
        out_.Line("2 GIVN ", given);
        out_.Line("2 SURN ", surname);
        out_.Line("1 SEX ", male ? "M" : "F");
        out_.Line("1 BIRT");
        Date("2");
        out_.Line("2 PLAC ", rng_.Pick(kPlaces));
        if (rng_.PerMille(600)) {
            out_.Line("1 DEAT");
            Date("2");
            if (rng_.PerMille(500)) {
                out_.Line("2 PLAC ", rng_.Pick(kPlaces));
            }
        }
        if (rng_.PerMille(80)) {
            out_.Line("1 NOTE Emigrated with ", given, "'s brother; see the passenger list");
            out_.Line("2 CONT of the ship and the letters kept by the ", surname, " family.");
        }
        if (rng_.PerMille(700)) {
            // The family is drawn here and its members are drawn separately in Family, so a link
            // from a person to a family need not have one coming back.
            out_.Line("1 FAMS @F", 1 + rng_.Below(families_), "@");
        }
        if (rng_.PerMille(800)) {
            out_.Line("1 FAMC @F", 1 + rng_.Below(families_), "@");
        }
        for (std::uint64_t n = rng_.Below(3); n > 0; --n) {
            out_.Line("1 OBJE @M", 1 + rng_.Below(media_), "@");
        }
        // An embedded media link of the standard form, which names its file by FILE.
        if (rng_.PerMille(10)) {
            out_.Line("1 OBJE");
            out_.Line("2 FORM jpg");
            // The folder is drawn evenly here, without the preference for busy folders that
            // MediaRecord has.
            out_.Line("2 FILE ", folders_[rng_.Below(folders_.size())].path, "portrait.jpg");
        }
        Change();
    }

    void Family(std::uint64_t id) {
        out_.Line("0 @F", id, "@ FAM");
        out_.Line("1 HUSB @I", 1 + rng_.Below(people_), "@");
        out_.Line("1 WIFE @I", 1 + rng_.Below(people_), "@");
        // 0 to 4 children, each drawn on its own, so the same individual can turn up twice in a
        // family.
        for (std::uint64_t n = rng_.Below(5); n > 0; --n) {
            out_.Line("1 CHIL @I", 1 + rng_.Below(people_), "@");
        }
        if (rng_.PerMille(700)) {
            out_.Line("1 MARR");
            Date("2");
            out_.Line("2 PLAC ", rng_.Pick(kPlaces));
        }
        Change();
    }

    // A keyword text as users type them: commas or blanks, now and then a
    // quoted phrase, sometimes nothing at all.
    void Keywords(std::string_view surname) {
        // In 5 of 100 cases the line is the bare tag, in 5 more the tag with a blank and no value,
        // and otherwise it holds one to four keywords. The two empty forms differ by that one
        // trailing blank.
        const std::uint64_t shape = rng_.Below(100);
        if (shape < 5) {
            out_.Line("1 _KEYS");
            return;
        }
        out_.Put("1 _KEYS ");
        if (shape < 10) {
            out_.Line("");
            return;
        }
        const std::uint64_t count = 1 + rng_.Below(4);
        for (std::uint64_t k = 0; k < count; ++k) {
            if (k > 0) {
                // Six in ten separators are a bare comma, two a comma and a blank, two a blank
                // alone. A line may mix them, as in: wedding,Smith "Ellis Island".
                const std::uint64_t sep = rng_.Below(10);
                out_.Put(sep < 6 ? "," : sep < 8 ? ", " : " ");
            }
            const std::uint64_t pick = rng_.Below(10);
            // Two in ten are the folder's surname, one a quoted phrase, seven a plain keyword.
            // Only the chosen arm draws. A surname such as van der Berg goes in unquoted, so its
            // blanks look like separators.
            out_.Put(pick < 2 ? surname : pick < 3 ? rng_.Pick(kPhrases) : rng_.Pick(kKeywords));
        }
        out_.Line("");
    }

    void MediaRecord(std::uint64_t id) {
        // A few busy folders hold many files, most hold a handful.
        const std::uint64_t n = folders_.size();
        // The product of two even draws leans to low indices: about half the records land in the
        // first fifth of the folders. With 200 folders, draws of 50 and 100 give 25, and the
        // highest, 199 * 199 / 200 = 198, is still in range. Multiplying first matters, as a draw
        // divided by n alone would be 0. The order of the two draws does not, since their product
        // is the same either way.
        const Folder& folder = folders_[rng_.Below(n) * rng_.Below(n) / n];
        std::string_view form;
        const std::string file = FileName(rng_, id, folder.surname, &form);
        // No keyword line in 40% of the records, one in about 50%, two in about 10%.
        const std::uint64_t keyLines = rng_.PerMille(400) ? 0 : rng_.PerMille(830) ? 1 : 2;
        // In one of twenty records with keywords, a keyword line comes before _FILE, so a reader
        // cannot count on knowing the file by then. Records without keywords skip this draw.
        const bool keysFirst = keyLines > 0 && rng_.PerMille(50);

        out_.Line("0 @M", id, "@ OBJE");
        out_.Line("1 FORM ", form);
        const std::string_view titleName = rng_.Pick(kFemaleNames);
        const std::string_view titleSub = rng_.Pick(kSubs);
        const std::uint64_t titleYear = 1850 + rng_.Below(170);
        out_.Line("1 TITL ", titleName, " ", folder.surname, ", ", titleSub, " ", titleYear);
        if (keysFirst) {
            Keywords(folder.surname);
        }
        out_.Line("1 _FILE ", folder.path, file);
        // Starts at 1 if a line has already gone out above, so the total stays at keyLines: two
        // lines with keysFirst become one before _FILE and one after.
        for (std::uint64_t k = keysFirst ? 1 : 0; k < keyLines; ++k) {
            Keywords(folder.surname);
        }
        if (rng_.PerMille(300)) {
            Change();
        }
    }

    Writer& out_;
    Rng rng_;
    std::uint64_t media_;
    std::uint64_t people_;
    std::uint64_t families_;
    std::string_view user_;
    std::vector<Folder> folders_;
};

// Many small records, one media file each: six lines of an individual that
// links it, five of its multimedia record, then 0 to 2 keyword lines.
class DenseWriter final {
public:
    // The folders are counted out, not drawn, so they depend on mediaCount and utf8 but not on the
    // seed. Only Record uses the generator.
    DenseWriter(Writer& out, std::uint64_t mediaCount, std::uint64_t seed, bool utf8)
        : out_(out), rng_(seed), media_(mediaCount), utf8_(utf8) {
        // About 56,000 folders at a million media files; every folder is distinct.
        static constexpr std::string_view kRoots[] = {"C:\\Gen\\media\\", "C:\\Gen\\",
                                                      "D:\\Photos\\", "media\\"};
        // 56 folders for a thousand media records; the lower limit of 4 gives each root one
        // folder.
        const std::uint64_t folderCount =
            std::clamp<std::uint64_t>(mediaCount * 56 / 1000, 4, 56000);
        const std::uint64_t surnames = std::size(kSurnames);
        const std::uint64_t categories = std::size(kCategories);
        folders_.reserve(folderCount);
        for (std::uint64_t i = 0; i < folderCount; ++i) {
            // i is taken apart like a number with mixed digits: root first, then surname, category
            // and year, so a combination comes back only after all the others. For i = 4321 the
            // root is entry 1, j is 1080, the surname entry 0, the category entry 2 and the year
            // 1851: C:\Gen\Smith\Census 1851\.
            const std::uint64_t j = i / std::size(kRoots);
            const std::string_view surname = kSurnames[j % surnames];
            const std::string year = std::to_string(1850 + j / (surnames * categories));
            folders_.push_back(
                {Join({kRoots[i % std::size(kRoots)], Text(surname), "\\",
                       Text(kCategories[j / surnames % categories]), " ", year, "\\"}),
                 surname});
        }
    }

    void Write() {
        out_.Line("0 HEAD");
        out_.Line("1 SOUR TARVELIN");
        out_.Line("1 FILE C:\\Gen\\tree.ged");
        out_.Line("1 CHAR ", utf8_ ? "UTF-8" : "ANSI");
        for (std::uint64_t i = 1; i <= media_; ++i) {
            Record(i);
        }
        out_.Put("0 TRLR");
        out_.Finish();
    }

    std::size_t FolderCount() const { return folders_.size(); }

private:
    // Text makes no draws, so both encodings use the generator alike and get the same records. The
    // same number of lines also gives them the same line ends.
    void Record(std::uint64_t id) {
        const Folder& folder = folders_[rng_.Below(folders_.size())];
        const bool male = rng_.Below(2) == 0;
        const std::string_view given = rng_.Pick(male ? Words(kMaleNames) : Words(kFemaleNames));
        const std::uint64_t day = 1 + rng_.Below(28);
        const std::string_view month = rng_.Pick(kMonths);
        const std::uint64_t year = 1800 + rng_.Below(200);
        out_.Line("0 @I", id, "@ INDI");
        out_.Line("1 NAME ", Text(given), " /", Text(folder.surname), "/");
        out_.Line("1 SEX ", male ? "M" : "F");
        out_.Line("1 BIRT");
        out_.Line("2 DATE ", day, " ", month, " ", year);
        out_.Line("1 OBJE @M", id, "@");

        const std::uint64_t number = 1000 + rng_.Below(9000);
        const std::string_view sub = rng_.Pick(kSubs);
        out_.Line("0 @M", id, "@ OBJE");
        out_.Line("1 FORM jpg");
        out_.Line("1 TITL ", Text(given), " ", Text(folder.surname), ", ", Text(sub));
        // folder.path must not go through Text again: its UTF-8 bytes would be taken for single
        // letters and encoded a second time.
        out_.Line("1 _FILE ", folder.path, "IMG_", number, ".jpg");
        out_.Line("1 _PRIM ", rng_.PerMille(300) ? "Y" : "N");
        for (std::uint64_t k = rng_.Below(3); k > 0; --k) {
            out_.Put("1 _KEYS ");
            // n counts down to 1, so the comma follows each keyword but the last.
            for (std::uint64_t n = 1 + rng_.Below(4); n > 0; --n) {
                out_.Put(Text(rng_.Pick(kKeywords)));
                if (n > 1) {
                    out_.Put(',');
                }
            }
            out_.Line("");
        }
    }

    // text as written: in the UTF-8 twin, each a, o and e accented, and the
    // tables' Windows-1252 letters (all in A0 to FF, where its characters are
    // those of the same number) in UTF-8, so that the twin is UTF-8 throughout.
    std::string Text(std::string_view text) const {
        if (!utf8_) {
            return std::string(text);
        }
        std::string out;
        for (const char c : text) {
            // char may be signed, in which case a byte such as F6 would be negative and fail the
            // comparison with A0.
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0xA0) {
                // Splits the byte's eight bits into two for the lead byte and six for the next:
                // F6, the letter ö, becomes C3 B6. A byte from 80 to 9F in a table would miss this
                // branch and make the output invalid UTF-8.
                out += static_cast<char>(0xC0 | b >> 6);
                out += static_cast<char>(0x80 | (b & 0x3F));
                continue;
            }
            // Only these three lower-case letters change, so Müller is written as Müllér and
            // capitals stay plain.
            out += c == 'a'   ? "\xC3\xA4"
                   : c == 'o' ? "\xC3\xB6"
                   : c == 'e' ? "\xC3\xA9"
                              : std::string(1, c);
        }
        return out;
    }

    Writer& out_;
    Rng rng_;
    std::uint64_t media_;
    bool utf8_;
    std::vector<Folder> folders_;
};

bool ParseCount(const char* text, std::uint64_t* value) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise count against this number.
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    // Refuses an overflow, a text without digits, anything after the digits, and zero, which as a
    // media count would end up as a divisor in Below. value is left untouched then.
    if (errno != 0 || end == text || *end != '\0' || parsed == 0) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t media = 0;
    std::uint64_t seed = 1;
    const bool dense = argc > 1 && std::strcmp(argv[1], "--dense") == 0;
    // Dropping each flag shifts the arguments down, so from here on argv[1] is the count and
    // argv[2] the output file in all modes. --utf8 is recognised only straight after --dense.
    if (dense) {
        --argc;
        ++argv;
    }
    const bool utf8 = dense && argc > 1 && std::strcmp(argv[1], "--utf8") == 0;
    if (utf8) {
        --argc;
        ++argv;
    }
    // All arguments are checked before the file is opened, so a wrong call does not empty an
    // existing file.
    if (argc < 3 || argc > 4 || !ParseCount(argv[1], &media) ||
        (argc == 4 && !ParseCount(argv[3], &seed))) {
        std::fprintf(stderr,
                     "usage: gen_gedcom [--dense [--utf8]] MEDIA_RECORDS OUT_FILE [SEED]\n");
        return 2;
    }
    // Binary mode, because in text mode Windows would turn each LF into CR LF and spoil the mix of
    // line ends.
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "gen_gedcom: cannot create %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    // The changed seed sets the line ends apart from the records: with equal seeds both generators
    // would produce the same sequence.
    Writer writer(out, seed ^ 0x5EEDULL);
    std::size_t folders = 0;
    if (dense) {
        DenseWriter gedcom(writer, media, seed, utf8);
        gedcom.Write();
        folders = gedcom.FolderCount();
    } else {
        GedcomWriter gedcom(writer, media, seed);
        gedcom.Write();
        folders = gedcom.FolderCount();
    }
    // The stream has a buffer of its own, so a full disk may show only when it is closed. Success
    // is reported after this check.
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "gen_gedcom: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::printf("%s: %llu bytes, %llu lines (%llu LF, %llu CR), %llu media records, %zu folders\n",
                argv[2], static_cast<unsigned long long>(writer.Bytes()),
                static_cast<unsigned long long>(writer.Lines()),
                static_cast<unsigned long long>(writer.LfEnds()),
                static_cast<unsigned long long>(writer.CrEnds()),
                static_cast<unsigned long long>(media), folders);
    return 0;
}
