// Reading and writing the processor's parameters in their plain units, for the processor tests.
#pragma once

#include "processor/LumarestDelayAudioProcessor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace processortest
{
inline float plainValue (LumarestDelayAudioProcessor& p, const juce::String& id)
{
    auto* value = p.valueTreeState.getRawParameterValue (id);
    EXPECT_NE (value, nullptr) << id;
    return value != nullptr ? value->load() : 0.0f;
}

/** Sets a parameter as a host would, from a value in its own units. */
inline void setPlain (LumarestDelayAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** One edit of the window, the kind the undo history holds: a step of its own with one complete
    gesture, handed over. */
inline void editInTheWindow (LumarestDelayAudioProcessor& p, const juce::String& id, float value,
                             const juce::String& stepName = "Edit")
{
    p.editRecorder.beginStep (stepName);
    auto* parameter = p.valueTreeState.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
    p.editRecorder.handOver();
}

/** A thread of the host's own that is handed work one piece at a time, such as the UI thread
    that JUCE 7's Linux VST3 wrapper leaves to the host while JUCE runs its messages on a thread
    of its own: the window's calls come from it, JUCE's messages do not. */
class HostThread
{
public:
    HostThread() : worker ([this] { serve(); }) {}

    ~HostThread()
    {
        post (nullptr);
        worker.join();
    }

    /** Runs the work there and returns once it has. */
    void run (std::function<void()> work)
    {
        post (std::move (work));
        waitUntilDone();
    }

    /** Hands the work over and returns at once; an empty one ends the thread. */
    void post (std::function<void()> work)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        next = std::move (work);
        stopping = next == nullptr;
        pending = true;
        changed.notify_all();
    }

    bool isDone()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return ! pending;
    }

    void waitUntilDone()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return ! pending; });
    }

private:
    void serve()
    {
        for (;;)
        {
            std::function<void()> work;

            {
                std::unique_lock<std::mutex> lock (mutex);
                changed.wait (lock, [this] { return pending; });

                if (stopping)
                    return;

                work = std::move (next);
            }

            work();

            const std::lock_guard<std::mutex> lock (mutex);
            pending = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> next;
    bool pending = false, stopping = false;
    std::thread worker;
};
} // namespace processortest
