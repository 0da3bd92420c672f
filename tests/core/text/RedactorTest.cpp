#include "core/text/Redactor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace stowlark {
namespace {

struct Case {
    const char* label;
    const char* input;
    const char* expected;
};

void expectRedaction(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Redactor::redact(c.input), c.expected);
    }
}

TEST(RedactorTest, ReplacesDestinationAddressesByKind) {
    expectRedaction({
        {"plain text", "Backup finished: 12 files, 3 new.", "Backup finished: 12 files, 3 new."},
        {"sftp with slashes", "Fatal: sftp://ann@host.example/srv/restic is down",
         "Fatal: ‹sftp destination› is down"},
        {"sftp in any case, without slashes", "repo SFTP:ann@host:/backups, retry",
         "repo ‹sftp destination›, retry"},
        {"a word ending in sftp is no address", "mysftp:host stays", "mysftp:host stays"},
        {"sftp to an IPv6 address", "at sftp://ann@[::1]//backup/restic is down",
         "at ‹sftp destination› is down"},
        {"sftp to an IPv6 address and port", "at sftp://ann@[2001:db8::7]:2222//b/r] x",
         "at ‹sftp destination›] x"},
        {"s3", "at s3:s3.amazonaws.com/bucket/x) now", "at ‹s3 destination›) now"},
        {"other backends", "b2:bucket:path and rest:http://h:8000/ and azure:c:/p",
         "‹destination› and ‹destination› and ‹destination›"},
        {"url with user and password is replaced whole",
         "GET https://user:pa55@host.example/repo failed", "GET ‹url› failed"},
        {"an address ends at a quotation mark", "'http://h/x'", "'‹url›'"},
    });
}

TEST(RedactorTest, ReplacesSecretsWithTheirNames) {
    expectRedaction({
        {"access key identifier", "key AKIAABCDEFGHIJKLMNOP used", "key ‹redacted› used"},
        {"access key identifier is case-sensitive", "akiaabcdefghijklmnop", "akiaabcdefghijklmnop"},
        {"aws variable", "AWS_SECRET_ACCESS_KEY = abc/def+ghi rest", "‹redacted› rest"},
        {"password with colon", "password: hunter2 and more", "‹redacted› and more"},
        {"quoted value ends only at white space", "token=\"a b\" c", "‹redacted› b\" c"},
        {"api-key", "Api-Key=xyz123", "‹redacted›"},
        {"authorization header", "Authorization: Bearer abc", "‹redacted› abc"},
        {"private key across lines",
         "before -----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\nBBBB\n-----END OPENSSH PRIVATE "
         "KEY----- after",
         "before ‹redacted› after"},
        {"credentials in front of a host", "ftp://ann:secretpw@host/x", "‹redacted›host/x"},
    });
}

TEST(RedactorTest, ReplacesAbsolutePathsByDepthAndExtension) {
    expectRedaction({
        {"one path", "open /Users/me/Documents/tax.pdf", "open ‹path:4›.pdf"},
        {"two paths, each its own", "copied /Users/me/a.txt to /Volumes/Backup/Photos",
         "copied ‹path:3›.txt to ‹path:3›"},
        {"roots outside the list stay", "/usr/bin/restic and /etc/hosts",
         "/usr/bin/restic and /etc/hosts"},
        {"archive keeps the last extension", "/tmp/a.tar.gz", "‹path:2›.gz"},
        {"go error keeps its reason", "open /home/ann/x.pdf: permission denied",
         "open ‹path:3›.pdf: permission denied"},
        {"linux homes", "/home/ann/notes", "‹path:3›"},
        {"root's home", "/root/.ssh/id_ed25519", "‹path:3›"},
        {"removable media", "/run/media/ann/DISK/backup.img", "‹path:5›.img"},
        {"media, mounts and served data", "/media/ann/x /mnt/nas/y /srv/data/z",
         "‹path:3› ‹path:3› ‹path:3›"},
        {"root folder alone is not a path under it", "/home and /root", "/home and /root"},
        {"home-folder path", "read ~/Documents/secret.txt", "read ‹path›"},
        {"tilde with a user name stays", "~ann/Documents", "~ann/Documents"},
        {"home-folder path ends at a comma", "~/a, ~/b", "‹path›, ‹path›"},
    });
}

TEST(RedactorTest, NamesWithSpacesLeaveNothingOfThePathBehind) {
    expectRedaction({
        {"error text with spaced folder and file",
         "open /home/ann/My Documents/tax return.pdf: permission denied",
         "open ‹path:4›.pdf: permission denied"},
        {"file name of several words", "lstat /home/ann/tax return 2023 final.pdf: gone",
         "lstat ‹path:3›.pdf: gone"},
        {"folder name of several words before a reason",
         "lstat /home/ann/Old Tax Returns: no such file or directory",
         "lstat ‹path:3›: no such file or directory"},
        {"plain words after a path stay", "Could not read /home/ann/x because it is locked.",
         "Could not read ‹path:3› because it is locked."},
        {"a second path is not swallowed", "/home/ann/My Files/a.txt to /mnt/b c.txt",
         "‹path:4›.txt to ‹path:2›.txt"},
        {"quoted path", "\"/Users/me/My Stuff/a b.key\" is gone", "\"‹path:4›.key\" is gone"},
        {"home-folder path with spaces", "~/My Documents/tax return.pdf, next", "‹path›, next"},
        {"line break ends a path", "/home/ann/a\nreport.pdf", "‹path:3›\nreport.pdf"},
    });
}

TEST(RedactorTest, WordsAfterAPathStayUnlessTheyReallyContinueIt) {
    expectRedaction({
        {"a word ending in a colon", "backup of /home/ann/Documents finished: 3 files new",
         "backup of ‹path:3› finished: 3 files new"},
        {"a later word with an extension",
         "could not read /srv/data/report.pdf because config.json was locked",
         "could not read ‹path:3›.pdf because config.json was locked"},
        {"a colon later in a sentence that is no file error",
         "could not read /srv/data/report.pdf because config.json was locked: retry",
         "could not read ‹path:3›.pdf because config.json was locked: retry"},
        {"words before a colon elsewhere", "saved /home/ann/notes and then stopped: done",
         "saved ‹path:3› and then stopped: done"},
        {"a file error after a prefix",
         "error: lstat /home/ann/Old Photos/beach day: no such file or directory",
         "error: lstat ‹path:4›: no such file or directory"},
        {"a file error on a later line", "backup failed\nopen /home/ann/My Files/a b: denied",
         "backup failed\nopen ‹path:4›: denied"},
        {"a spaced name outside a file error",
         "copied /home/ann/My Documents/tax return.pdf to the disk",
         "copied ‹path:4›.pdf to the disk"},
        {"the colon after a path stays", "open /home/ann/x: permission denied",
         "open ‹path:3›: permission denied"},
        {"a word with a slash that names no file", "could not read /srv/data/x due to I/O error",
         "could not read ‹path:3› due to I/O error"},
        {"a fraction after a path", "wrote /tmp/out then 50/50 split",
         "wrote ‹path:2› then 50/50 split"},
        {"a fraction at the end", "wrote /tmp/out then 50/50", "wrote ‹path:2› then 50/50"},
        {"a file name beyond a slashed word", "saved /home/ann/My Tax/2023 return.pdf and I/O ok",
         "saved ‹path:4›.pdf and I/O ok"},
    });
}

TEST(RedactorTest, RedactPathCountsPiecesAndKeepsTheLastExtension) {
    const Case cases[] = {
        {"document", "/Users/me/Documents/tax.pdf", "‹path:4›.pdf"},
        {"folder", "/Volumes/Backup/Photos", "‹path:3›"},
        {"empty", "", "‹path:0›"},
        {"only slashes", "///", "‹path:0›"},
        {"doubled slashes", "//a//b.c/", "‹path:2›.c"},
        {"hidden file", "/home/ann/.bashrc", "‹path:3›.bashrc"},
        {"trailing dot", "/x/report.", "‹path:2›.report"},
        {"only dots", "/x/..", "‹path:2›."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Redactor::redactPath(c.input), c.expected);
    }
}

TEST(RedactorTest, ElideForDisplayKeepsTheLastTwoPieces) {
    const Case cases[] = {
        {"long path", "/Users/me/Documents/tax.pdf", "…/Documents/tax.pdf"},
        {"three pieces, trailing slash", "a/b/c/", "…/b/c"},
        {"two pieces unchanged", "/a/b/", "/a/b/"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Redactor::elideForDisplay(c.input), c.expected);
    }
}

std::string repeatedToAMebibyte(const std::string& piece) {
    std::string text;
    while (text.size() < (1u << 20)) {
        text += piece;
    }
    text.resize(1u << 20);
    return text;
}

// Every log line passes through redact(): a mebibyte of any text takes well under a tenth of
// a second of processor time, where a pattern that backtracked over a whole run took seconds
// for 32 KiB. The limit leaves room for a loaded machine and sanitizers; the time is that of
// this thread's processor, which other processes' load disturbs least.
double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

TEST(RedactorTest, RedactsAMebibyteOfAnyTextQuickly) {
    std::string printable(1u << 20, ' ');
    for (std::size_t i = 0; i < printable.size(); ++i) {
        printable[i] = static_cast<char>(' ' + (i * 7919 + i / 13) % 95);
    }
    struct Case {
        const char* label;
        std::string text;
        const char* mustNotRemain;
    } cases[] = {
        {"one run of letters", std::string(1u << 20, 'a'), nullptr},
        {"one run of scheme characters", repeatedToAMebibyte("a.b+c-"), nullptr},
        {"schemes without a host", repeatedToAMebibyte("ab://"), nullptr},
        {"users without a password", repeatedToAMebibyte("ab://user:"), nullptr},
        {"credentials in front of hosts", repeatedToAMebibyte("ftp://ann:pw@host "), "pw@"},
        {"begin markers without an end",
         repeatedToAMebibyte("-----BEGIN RSA PRIVATE KEY-----\nAAAA\n"), nullptr},
        {"settings", repeatedToAMebibyte("password=hunter2 "), "hunter2"},
        {"spaces", std::string(1u << 20, ' '), nullptr},
        {"paths", repeatedToAMebibyte("/home/ann/a "), "/home/ann"},
        {"file errors", repeatedToAMebibyte("open /home/ann/My Files/x y: denied\n"), "/home/ann"},
        {"spaced names", repeatedToAMebibyte("/home/ann/My Files/tax return.pdf "), "return"},
        {"home-folder paths", repeatedToAMebibyte("~/a b/c "), "~/"},
        {"addresses", repeatedToAMebibyte("sftp:ann@host:/x s3:h/b "), "ann@"},
        {"printable characters", printable, nullptr},
    };
    double slowest = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto start = threadMilliseconds();
        const auto redacted = Redactor::redact(c.text);
        const auto took = threadMilliseconds() - start;
        slowest = std::max(slowest, took);
        EXPECT_LT(took, 2000.0);
        if (c.mustNotRemain) {
            EXPECT_EQ(redacted.find(c.mustNotRemain), std::string::npos);
        }
    }
    RecordProperty("slowest_ms", std::to_string(slowest));
    std::printf("redact() of 1 MiB: slowest case %.1f ms of processor time\n", slowest);
}

} // namespace
} // namespace stowlark
