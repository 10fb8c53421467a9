// The window's hold on the process's update checker, and the notice of a newer version.
#include "editor/window/LumarestDelayAudioProcessorEditor.h"

#include "processor/ProductIdentity.h"
#include "updates/BuildEndpoint.h"

LumarestDelayAudioProcessorEditor::UpdateWatcher::UpdateWatcher (LumarestDelayAudioProcessorEditor& owner)
    : editor (owner)
{
}

LumarestDelayAudioProcessorEditor::UpdateWatcher::~UpdateWatcher()
{
    stopTimer();

    if (checker != nullptr)
        checker->removeChangeListener (this);

    // The checker lives on while another window of the process holds it.
    checker.reset();
}

void LumarestDelayAudioProcessorEditor::UpdateWatcher::start()
{
    checker = sarvel::updates::Checker::getShared();
    checker->configure (ProductIdentity::code, ProductIdentity::version, sarvel::updates::getBuildEndpoint());
    checker->loadCachedResult();
    checker->addChangeListener (this);
    evaluate();
    startTimer (pollIntervalMs);
}

void LumarestDelayAudioProcessorEditor::UpdateWatcher::timerCallback()
{
    // The checker decides whether a check is due; usually it returns at once.
    if (checker != nullptr)
        checker->startIfDue();
}

void LumarestDelayAudioProcessorEditor::UpdateWatcher::changeListenerCallback (juce::ChangeBroadcaster*)
{
    evaluate();
}

void LumarestDelayAudioProcessorEditor::UpdateWatcher::evaluate()
{
    if (checker == nullptr)
        return;

    const auto result = checker->getResult();
    noticeVisible = result.latestVersion.isNotEmpty() && lmr::isNewerVersion (result.latestVersion, ProductIdentity::version);

    auto& notice = editor.updateNotice;

    if (noticeVisible)
        notice.setVersion (result.latestVersion, result.pageUrl);

    notice.setVisible (noticeVisible);
}
