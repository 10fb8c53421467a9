// A stereo LV2 effect from the system's plug-in folders, run at its default settings, as a
// yardstick measured in the same run as the product (built only where lilv is installed).
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

/** Loads one installed LV2 plug-in with two audio inputs and two audio outputs. Every control
    input sits at its default (or its minimum when it has none); event ports get empty sequences.
    Plug-ins with ports of any other kind, or that require host features, are refused: isReady()
    stays false and whyNot() says so. */
class Lv2Yardstick
{
public:
    Lv2Yardstick (const char* pluginUri, double sampleRate, int maxBlockSize)
    {
        world.reset (lilv_world_new());
        lilv_world_load_all (world.get());

        std::unique_ptr<LilvNode, decltype (&lilv_node_free)> uri (lilv_new_uri (world.get(), pluginUri), &lilv_node_free);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());
        if (plugin == nullptr)
        {
            reason = std::string (pluginUri) + " is not installed";
            return;
        }

        if (auto* required = lilv_plugin_get_required_features (plugin))
        {
            const auto count = lilv_nodes_size (required);
            lilv_nodes_free (required);
            if (count > 0)
            {
                reason = "it requires host features";
                return;
            }
        }

        instance = lilv_plugin_instantiate (plugin, sampleRate, nullptr);
        if (instance == nullptr)
        {
            reason = "it failed to instantiate";
            return;
        }

        if (! connectPorts (plugin, maxBlockSize))
            return;

        lilv_instance_activate (instance);
        ready = true;
    }

    ~Lv2Yardstick()
    {
        if (instance != nullptr)
        {
            if (ready)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isReady() const { return ready; }
    const std::string& whyNot() const { return reason; }

    /** Processes numSamples (at most the block size given at construction) of two channels in place. */
    void process (float* left, float* right, int numSamples)
    {
        std::copy (left, left + numSamples, inputs[0].begin());
        std::copy (right, right + numSamples, inputs[1].begin());
        lilv_instance_run (instance, (uint32_t) numSamples);
        std::copy (outputs[0].begin(), outputs[0].begin() + numSamples, left);
        std::copy (outputs[1].begin(), outputs[1].begin() + numSamples, right);
    }

private:
    bool connectPorts (const LilvPlugin* plugin, int maxBlockSize)
    {
        auto node = [this] (const char* uri) {
            return std::unique_ptr<LilvNode, decltype (&lilv_node_free)> (lilv_new_uri (world.get(), uri), &lilv_node_free);
        };
        const auto audio = node (LILV_URI_AUDIO_PORT), control = node (LILV_URI_CONTROL_PORT);
        const auto input = node (LILV_URI_INPUT_PORT), atomPort = node (LV2_ATOM__AtomPort);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts, 0.0f), minima (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, minima.data(), nullptr, defaults.data());
        controls.assign (numPorts, 0.0f);

        int audioIns = 0, audioOuts = 0;
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, input.get());

            if (lilv_port_is_a (plugin, port, control.get()))
            {
                controls[i] = std::isnan (defaults[i]) ? (std::isnan (minima[i]) ? 0.0f : minima[i]) : defaults[i];
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
            else if (lilv_port_is_a (plugin, port, audio.get()) && (isInput ? audioIns : audioOuts) < 2)
            {
                auto& buffer = isInput ? inputs[audioIns++] : outputs[audioOuts++];
                buffer.assign ((size_t) maxBlockSize, 0.0f);
                lilv_instance_connect_port (instance, i, buffer.data());
            }
            else if (lilv_port_is_a (plugin, port, atomPort.get()))
            {
                // An empty sequence in; room for the plug-in's messages out, which nobody reads.
                auto& buffer = events.emplace_back (512, 0);
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
                sequence->atom.size = isInput ? (uint32_t) sizeof (LV2_Atom_Sequence_Body)
                                              : (uint32_t) (buffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
                lilv_instance_connect_port (instance, i, sequence);
            }
            else
            {
                reason = "it has ports other than audio, controls and events";
                return false;
            }
        }

        if (audioIns != 2 || audioOuts != 2)
        {
            reason = "it is not a stereo effect";
            return false;
        }
        return true;
    }

    struct WorldDeleter
    {
        void operator() (LilvWorld* w) const { lilv_world_free (w); }
    };

    std::unique_ptr<LilvWorld, WorldDeleter> world;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<float> inputs[2], outputs[2];
    std::deque<std::vector<uint64_t>> events;
    std::string reason;
    bool ready = false;
};
