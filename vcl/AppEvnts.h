// Application events as a component: every instance hears the application's events, the one
// activated last first; a handler may stop the others with CancelDispatch.
#pragma once
#include "Forms.h"

class TApplicationEvents : public TComponent {
    VCL_CLASS(TApplicationEvents, TComponent)
public:
    explicit TApplicationEvents(TComponent *AOwner = nullptr);
    ~TApplicationEvents() override;
    static void Publish(TClassPublisher &p);

    // Makes this instance the first to hear the events.
    void Activate();
    // The instances after this one do not hear the event being dispatched.
    void CancelDispatch();

    // An exception no one else caught: without any handler the application shows it.
    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TMessageEvent OnMessage;
    TNotifyEvent OnHint;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
};
