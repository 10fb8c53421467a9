// Tests that run svpreset_tool on files on disk: written files read back, damage and special files reported.
#include "tests/support/ChildProgram.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using presettest::TemporaryFolder;

namespace
{
struct ToolRun
{
    int status = -1;
    std::string output;
};

/** Runs the tool without a shell, so that names with spaces and quotes arrive unchanged. */
ToolRun runTool (std::vector<std::string> arguments)
{
    // The tool's path goes first, as the program to run. Output is read to its end, then wait
    // gives the exit status.
    arguments.insert (arguments.begin(), SVPRESET_TOOL_PATH);
    tessaline::test::ChildProgram tool (arguments);

    ToolRun run;
    run.output = tool.readAll();
    run.status = tool.wait();
    return run;
}
} // namespace

// The file goes into a folder that does not exist yet, and its name holds a space and quotes. It
// reads back with its name and each parameter in the order written. Success prints code 0 with an
// empty message; reading under another product gives code 9.
TEST (PresetTool, WrittenFileReadsBack)
{
    TemporaryFolder folder;
    const auto file = folder / "new folder/Warm \"Tape\".svpreset";

    const auto written = runTool ({ "write", file, "Tsd1", "Warm \"Tape\"", "mix=0.5", "a_time=2", "b_pan=-0.25" });
    ASSERT_EQ (written.output, "0 \n");
    EXPECT_EQ (written.status, 0);

    const auto read = runTool ({ "read", "Tsd1", file });
    EXPECT_EQ (read.output, "0 \nname Warm \"Tape\"\np mix 0.5\np a_time 2\np b_pan -0.25\n");
    EXPECT_EQ (read.status, 0);

    EXPECT_EQ (runTool ({ "read", "Abc1", file }).output, "9 This preset belongs to a different plugin.\n");
}

struct ToolCase
{
    const char* label;
    std::function<std::string (const TemporaryFolder&)> makeFile;  // returns the path to read
    std::string output;
};

void PrintTo (const ToolCase& c, std::ostream* os) { *os << c.label; }

class PresetToolRead : public ::testing::TestWithParam<ToolCase> {};

// Every refused read exits with status 1 and prints its code and message on one line.
TEST_P (PresetToolRead, ReportsCodeAndMessage)
{
    TemporaryFolder folder;
    const auto path = GetParam().makeFile (folder);
    const auto run = runTool ({ "read", "Tsd1", path });

    EXPECT_EQ (run.output, GetParam().output);
    EXPECT_EQ (run.status, 1);
}

namespace
{
// Writes a small valid preset with the tool itself, so each damage helper starts from bytes a real
// write produced.
std::string writtenPreset (const TemporaryFolder& folder)
{
    const auto file = folder / "p.svpreset";
    runTool ({ "write", file, "Tsd1", "P", "mix=0.5" });
    return file;
}

// Changes one character of the file's hexadecimal text in place, keeping its length, so reading
// reports damage rather than a size or format error.
std::string changedByte (const TemporaryFolder& folder)
{
    const auto file = writtenPreset (folder);
    auto bytes = presettest::readBytes (file);
    bytes[bytes.find ("3f000000")] = '4';
    presettest::writeBytes (file, bytes);
    return file;
}

// Inserts a carriage return before the first line end; the reader treats CR LF endings as damage.
std::string crLineEnds (const TemporaryFolder& folder)
{
    const auto file = writtenPreset (folder);
    auto bytes = presettest::readBytes (file);
    bytes.insert (bytes.find ('\n'), "\r");
    presettest::writeBytes (file, bytes);
    return file;
}

// Appends 1048576 spaces, so the file is over the size limit whatever the preset's own length.
std::string oversized (const TemporaryFolder& folder)
{
    const auto file = writtenPreset (folder);
    presettest::writeBytes (file, presettest::readBytes (file) + std::string (1048576, ' '));
    return file;
}

// A FIFO with no writer; the tool reports it as missing, as the store does.
std::string fifo (const TemporaryFolder& folder)
{
    const auto file = folder / "fifo.svpreset";
    ::mkfifo (file.c_str(), 0600);
    return file;
}
} // namespace

// x.txt is never created, yet it gives code 6 rather than code 5, so the extension is checked
// before the file is looked for. A file without the header gives code 8 with a message of its own.
INSTANTIATE_TEST_SUITE_P (
    Cases, PresetToolRead,
    ::testing::Values (
        ToolCase { "changedByte", changedByte, "8 The preset file is damaged.\n" },
        ToolCase { "carriageReturn", crLineEnds, "8 The preset file is damaged.\n" },
        ToolCase { "oversized", oversized, "7 That file is too large to be a preset.\n" },
        ToolCase { "fifo", fifo, "5 The preset file is missing.\n" },
        ToolCase { "missing", [] (const TemporaryFolder& f) { return f / "none.svpreset"; }, "5 The preset file is missing.\n" },
        ToolCase { "notAPreset", [] (const TemporaryFolder& f)
                   {
                       presettest::writeBytes (f / "x.svpreset", "hello\n");
                       return f / "x.svpreset";
                   }, "8 This is not a Sarvel preset.\n" },
        ToolCase { "otherExtension", [] (const TemporaryFolder& f) { return f / "x.txt"; },
                   "6 That is not one of this plugin's presets.\n" }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

// Each write here is refused: a NaN parameter, an untrimmed name, and a product with a space. Each
// prints its code, and none leaves a file behind.
TEST (PresetTool, WriterRefusalsLeaveNoFile)
{
    TemporaryFolder folder;
    const auto file = folder / "x.svpreset";

    EXPECT_EQ (runTool ({ "write", file, "Tsd1", "X", "mix=nan" }).output, "8 A parameter could not be saved: mix\n");
    EXPECT_EQ (runTool ({ "write", file, "Tsd1", " X", "mix=1" }).output, "1 The name must be trimmed before saving.\n");
    EXPECT_EQ (runTool ({ "write", file, "Tsd 1", "X" }).output, "8 Bad product code.\n");
    EXPECT_EQ (presettest::listFolder (folder.path()), "");
}
