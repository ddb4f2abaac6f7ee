/*
 * Lets any number of TApplicationEvents components share the single set of application events. A
 * hidden multicaster installs its own handlers on Application when the first instance is made,
 * saving the handlers that were there. It restores those still replaced by its own when the last
 * instance goes. Each event runs the saved handler (for exceptions, only as a fallback) and then
 * the instances in order, with the newest or most recently activated first; CancelDispatch stops
 * the rest of one dispatch.
 */
#include "AppEvnts.h"
#include <algorithm>
#include <vector>

namespace {

// Registers the class once at static initialisation, before any instance exists.
const bool kRegistered = [] {
    RegisterClasses({TApplicationEvents::StaticClass()});
    return true;
}();

// Hooks itself into the application's events while instances exist, and passes each event to them.
struct TMultiCaster {
    std::vector<TApplicationEvents *> Instances;   // the first hears first
    bool Cancelled = false;
    bool Hooked = false;
    TExceptionEvent SavedException;
    TIdleEvent SavedIdle;
    TMessageEvent SavedMessage;
    TNotifyEvent SavedHint, SavedActivate, SavedDeactivate;

    void Hook()
    {
        // Hooked keeps a second Hook from saving the multicaster's own methods over the handlers
        // it replaced. With no Application nothing is hooked, and the next instance made tries
        // again.
        if (Hooked || !Application) return;
        SavedException = Application->OnException;
        SavedIdle = Application->OnIdle;
        SavedMessage = Application->OnMessage;
        SavedHint = Application->OnHint;
        SavedActivate = Application->OnActivate;
        SavedDeactivate = Application->OnDeactivate;
        Application->OnException = MakeMethod(this, &TMultiCaster::DoException);
        Application->OnIdle = MakeMethod(this, &TMultiCaster::DoIdle);
        Application->OnMessage = MakeMethod(this, &TMultiCaster::DoMessage);
        Application->OnHint = MakeMethod(this, &TMultiCaster::DoHint);
        Application->OnActivate = MakeMethod(this, &TMultiCaster::DoActivate);
        Application->OnDeactivate = MakeMethod(this, &TMultiCaster::DoDeactivate);
        Hooked = true;
    }
    void Unhook()
    {
        if (!Hooked || !Application) return;
        // Only what is still ours goes back.
        if (Application->OnException == MakeMethod(this, &TMultiCaster::DoException))
            Application->OnException = SavedException;
        if (Application->OnIdle == MakeMethod(this, &TMultiCaster::DoIdle)) Application->OnIdle = SavedIdle;
        if (Application->OnMessage == MakeMethod(this, &TMultiCaster::DoMessage)) Application->OnMessage = SavedMessage;
        if (Application->OnHint == MakeMethod(this, &TMultiCaster::DoHint)) Application->OnHint = SavedHint;
        if (Application->OnActivate == MakeMethod(this, &TMultiCaster::DoActivate))
            Application->OnActivate = SavedActivate;
        if (Application->OnDeactivate == MakeMethod(this, &TMultiCaster::DoDeactivate))
            Application->OnDeactivate = SavedDeactivate;
        Hooked = false;
    }

    template <class F>
    void Each(F Fn)
    {
        const std::vector<TApplicationEvents *> list = Instances;   // a handler may free an instance
        // Cancelled is saved and cleared, so a dispatch started inside a handler has its own flag
        // and the outer dispatch sees its own value again afterwards. An instance freed by an
        // earlier handler is skipped because it is no longer in Instances.
        const bool saved = Cancelled;
        Cancelled = false;
        for (TApplicationEvents *e : list) {
            if (std::find(Instances.begin(), Instances.end(), e) == Instances.end()) continue;
            Fn(e);
            if (Cancelled) break;
        }
        Cancelled = saved;
    }

    void DoException(TObject *Sender, Exception &E)
    {
        // The exception counts as handled once any instance reached by the dispatch has an
        // OnException. Only when none has one does it go to the handler saved at Hook time, or
        // else straight to ShowException.
        bool handled = false;
        Each([&](TApplicationEvents *e) {
            if (e->OnException) {
                e->OnException(Sender, E);
                handled = true;
            }
        });
        if (handled) return;
        if (SavedException)
            SavedException(Sender, E);
        else if (Application)
            Application->ShowException(E);
    }
    void DoIdle(TObject *Sender, bool &Done)
    {
        SavedIdle(Sender, Done);
        Each([&](TApplicationEvents *e) { e->OnIdle(Sender, Done); });
    }
    void DoMessage(MSG &Msg, bool &Handled)
    {
        // The saved handler goes first. Once any handler sets Handled, later instances are
        // skipped, and ProcessMessage then neither translates nor dispatches the message.
        SavedMessage(Msg, Handled);
        Each([&](TApplicationEvents *e) {
            if (!Handled) e->OnMessage(Msg, Handled);
        });
    }
    void DoHint(TObject *Sender)
    {
        SavedHint(Sender);
        Each([&](TApplicationEvents *e) { e->OnHint(Sender); });
    }
    void DoActivate(TObject *Sender)
    {
        SavedActivate(Sender);
        Each([&](TApplicationEvents *e) { e->OnActivate(Sender); });
    }
    void DoDeactivate(TObject *Sender)
    {
        SavedDeactivate(Sender);
        Each([&](TApplicationEvents *e) { e->OnDeactivate(Sender); });
    }
};

TMultiCaster &Caster()
{
    // Made once and never deleted, so an instance destroyed during static destruction still finds
    // it.
    static auto *c = new TMultiCaster;
    return *c;
}

} // namespace

TApplicationEvents::TApplicationEvents(TComponent *AOwner) : TComponent(AOwner)
{
    TMultiCaster &c = Caster();
    // Inserted at the front, so the newest instance hears first.
    c.Instances.insert(c.Instances.begin(), this);
    c.Hook();
}

TApplicationEvents::~TApplicationEvents()
{
    TMultiCaster &c = Caster();
    c.Instances.erase(std::remove(c.Instances.begin(), c.Instances.end(), this), c.Instances.end());
    // Removing every entry for this instance keeps Each from calling into a freed object; the
    // application's handlers go back only when no instance remains.
    if (c.Instances.empty()) c.Unhook();
}

void TApplicationEvents::Publish(TClassPublisher &p)
{
    p.Property(L"OnActivate", &TApplicationEvents::OnActivate, &TApplicationEvents::OnActivate);
    p.Property(L"OnDeactivate", &TApplicationEvents::OnDeactivate, &TApplicationEvents::OnDeactivate);
    p.Property(L"OnException", &TApplicationEvents::OnException, &TApplicationEvents::OnException);
    p.Property(L"OnHint", &TApplicationEvents::OnHint, &TApplicationEvents::OnHint);
    p.Property(L"OnIdle", &TApplicationEvents::OnIdle, &TApplicationEvents::OnIdle);
    p.Property(L"OnMessage", &TApplicationEvents::OnMessage, &TApplicationEvents::OnMessage);
}

void TApplicationEvents::Activate()
{
    TMultiCaster &c = Caster();
    c.Instances.erase(std::remove(c.Instances.begin(), c.Instances.end(), this), c.Instances.end());
    // Moved to the front, ahead of instances made later.
    c.Instances.insert(c.Instances.begin(), this);
}

// The flag matters only during a dispatch, since Each clears it before the first instance and
// restores the old value afterwards.
void TApplicationEvents::CancelDispatch() { Caster().Cancelled = true; }
