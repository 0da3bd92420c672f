/*
 * Checks the arguments ResticGlobalOptions builds: a flag appears only for a field changed from
 * its default. The order is cache directory, no cache, upload and download limits, no lock, lock
 * retry, then each extended option as key=value after its own --option.
 */
#include "engine/command/ResticGlobalOptions.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

using Arguments = std::vector<std::string>;

TEST(ResticGlobalOptionsTest, EveryFieldSetGivesTheFlagsInOrder) {
    const ResticGlobalOptions options{
        "/home/u/.cache/Stowlark/restic",
        true,
        512,
        2048,
        true,
        3599.6,
        {{"sftp.command", "ssh -F /c h -s sftp"}, {"b2.connections", "4"}}};
    // The lock retry goes through the duration format, so 3599.6 seconds becomes 1h.
    EXPECT_EQ(
        options.arguments(),
        (Arguments{"--cache-dir", "/home/u/.cache/Stowlark/restic", "--no-cache", "--limit-upload",
                   "512", "--limit-download", "2048", "--no-lock", "--retry-lock", "1h", "--option",
                   "b2.connections=4", "--option", "sftp.command=ssh -F /c h -s sftp"}));
}

TEST(ResticGlobalOptionsTest, DefaultsGiveNoArgument) {
    EXPECT_EQ(ResticGlobalOptions{}.arguments(), Arguments{});
}

// Keys sort by byte value, so "S3.zz" comes before "b" and "s3.region". A value holding '=' or
// nothing is joined unchanged.
TEST(ResticGlobalOptionsTest, ExtendedOptionsSortByKeyBytesWhateverTheInsertionOrder) {
    ResticGlobalOptions options;
    options.extendedOptions["s3.region"] = "";
    options.extendedOptions["S3.zz"] = "x";
    options.extendedOptions["b"] = "a=b";
    EXPECT_EQ(options.arguments(),
              (Arguments{"--option", "S3.zz=x", "--option", "b=a=b", "--option", "s3.region="}));
}

} // namespace
} // namespace stowlark
