// svpreset_tool: reads a preset file and prints its result, or writes a record given on the command line (tests only).
#include "presets/AtomicFileWriter.h"
#include "presets/PresetFormat.h"
#include "presets/PresetStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

/*  svpreset_tool read <product> <file>
        Loads the file as a preset of its own folder and prints "<code> <message>"; on success
        the message is empty and "name <name>" and one "p <id> <value>" line per value follow.
    svpreset_tool write <file> <product> <name> [<id>=<value>...]
        Writes the record (values parsed as floats, "nan" and "inf" allowed) atomically and
        prints "<code> <message>".
    The exit status is 0 when the code is 0, 1 for another code and 2 for a usage error.
*/
namespace
{
using namespace sarvel::presets;

int report (const Result& result)
{
    std::printf ("%d %s\n", result.code, result.message.c_str());
    return result.wasOk() ? 0 : 1;
}

int readCommand (const std::string& product, const std::string& file)
{
    StoreConfig config { product, { std::filesystem::absolute (file).parent_path().string() } };
    PresetRecord record;
    const auto result = loadPresetFile (config, std::filesystem::absolute (file).string(), record);
    const auto status = report (result);

    if (result.wasOk())
    {
        std::printf ("name %s\n", record.name.c_str());

        for (const auto& parameter : record.parameters)
            std::printf ("p %s %.9g\n", parameter.id.c_str(), static_cast<double> (parameter.value));
    }

    return status;
}

int writeCommand (int argc, char** argv)
{
    PresetRecord record;
    record.product = argv[3];
    record.name = argv[4];

    for (int i = 5; i < argc; ++i)
    {
        const std::string assignment = argv[i];
        const auto equals = assignment.find ('=');

        if (equals == std::string::npos)
            return 2;

        record.parameters.push_back ({ assignment.substr (0, equals),
                                       std::strtof (assignment.c_str() + equals + 1, nullptr) });
    }

    std::string text;

    if (const auto result = writePresetText (record, text); ! result.wasOk())
        return report (result);

    if (! sarvel::files::writeFileAtomically (argv[2], text))
        return report (Result::fail (ResultCode::writeFailed, "Could not write the preset. Check the presets folder and free space."));

    return report (Result::ok());
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "read" && argc == 4)
        return readCommand (argv[2], argv[3]);

    if (command == "write" && argc >= 5)
        return writeCommand (argc, argv);

    std::fprintf (stderr, "usage: svpreset_tool read <product> <file>\n"
                          "       svpreset_tool write <file> <product> <name> [<id>=<value>...]\n");
    return 2;
}
