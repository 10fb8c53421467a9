// state_race: a host that saves as it hears a value, raced against loads or switches on another thread.
#include "processor/LumarestDelayAudioProcessor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

/*  state_race <writer> <notifier> <milliseconds>
        One thread writes the whole state over and over: <writer> is "loads" (two saved states in
        turn) or "switches" (slot A and slot B in turn). Another thread changes values over and
        over, as <notifier> says: "automation" (the host sets one parameter), "programmes" (the
        host steps through programmes) or "window" (edits in gestures, each undone and redone).
        A host listener saves the state from every value notice, on whichever thread it comes.
        After the given time both stop and it prints "rounds <writes> <changes> saves <saves>".
        A deadlock shows as a process that does not end (or that the C library aborts). The
        exit status is 2 for a usage error, 1 when a save could not be read back, else 0.
*/
namespace
{
using Processor = LumarestDelayAudioProcessor;

juce::MemoryBlock save (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void setPlain (Processor& p, const char* id, float value)
{
    if (auto* parameter = p.valueTreeState.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The host: saves as it hears each value, as a host that keeps its undo or its session up to
    date may. */
struct SavingHost final : juce::AudioProcessorListener
{
    explicit SavingHost (Processor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        const auto block = save (processor);

        if (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) == nullptr)
            unreadable = true;

        ++saves;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    Processor& processor;
    std::atomic<int> saves { 0 };
    std::atomic<bool> unreadable { false };
};

std::function<void (int)> writerFor (const std::string& name, Processor& p, const juce::MemoryBlock& first,
                                     const juce::MemoryBlock& second)
{
    if (name == "loads")
        return [&p, &first, &second] (int round)
        {
            const auto& blob = round % 2 == 0 ? first : second;
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        };

    if (name == "switches")
        return [&p] (int round) { p.switchToSlot (round % 2 == 0); };

    return {};
}

std::function<void (int)> notifierFor (const std::string& name, Processor& p)
{
    if (name == "automation")
        return [&p] (int round) { setPlain (p, "a_feedback", round % 2 == 0 ? 20.0f : 60.0f); };

    if (name == "programmes")
        return [&p] (int round) { p.setCurrentProgram (1 + round % 5); };

    if (name == "window")
        return [&p] (int round)
        {
            p.editRecorder.beginStep ("Edit");
            auto* parameter = p.valueTreeState.getParameter ("b_time");
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (round % 2 == 0 ? 250.0f : 420.0f));
            parameter->endChangeGesture();
            p.editRecorder.handOver();
            p.editRecorder.undo();
            p.editRecorder.redo();
        };

    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: state_race loads|switches automation|programmes|window <milliseconds>\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    Processor p;

    setPlain (p, "a_time", 111.0f);
    const auto first = save (p);
    p.switchToSlot (true);
    setPlain (p, "a_time", 777.0f);
    const auto second = save (p);

    const auto write = writerFor (argv[1], p, first, second);
    const auto change = notifierFor (argv[2], p);
    const auto runFor = std::chrono::milliseconds (std::atoi (argv[3]));

    if (write == nullptr || change == nullptr || runFor.count() <= 0)
    {
        std::fprintf (stderr, "state_race: unknown writer, notifier or time\n");
        return 2;
    }

    SavingHost host (p);
    p.addListener (&host);

    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 }, changes { 0 };

    std::thread writer ([&]
    {
        while (! stop.load())
            write (writes++);
    });

    std::thread notifier ([&]
    {
        while (! stop.load())
            change (changes++);
    });

    std::this_thread::sleep_for (runFor);
    stop = true;
    writer.join();
    notifier.join();
    p.removeListener (&host);

    std::printf ("rounds %d %d saves %d\n", writes.load(), changes.load(), host.saves.load());
    return host.unreadable.load() ? 1 : 0;
}
