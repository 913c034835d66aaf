#pragma once

#include "UIKit/UIApplicationDelegate.h"

// The one fetch completion handler that the app-delegate proxy shares among
// the participants of a remote-notification delivery. It takes one answer
// from each participant and then answers the system's handler once, with
// NewData if any participant had new data, else Failed if any failed, else
// NoData. A call made while a participant is being called is that
// participant's answer, however often it calls; a later call stands for a
// participant that has not answered yet. Calls after the last answer are
// ignored.
class FetchResultCollector final : public objc::Object {
public:
    static Ref<FetchResultCollector> create(
        UIBackgroundFetchCompletionHandler* systemHandler, size_t participants);

    RefPtr<UIBackgroundFetchCompletionHandler> sharedHandler();
    void participantWillBeCalled();
    void participantWasCalled();

private:
    FetchResultCollector(UIBackgroundFetchCompletionHandler* systemHandler, size_t participants);
    void answer(UIBackgroundFetchResult);
    void finish();

    RefPtr<UIBackgroundFetchCompletionHandler> m_systemHandler;
    size_t m_awaitedAnswers;
    bool m_participantIsBeingCalled { false };
    bool m_participantHasAnswered { false };
    bool m_anyNewData { false };
    bool m_anyFailed { false };
};
