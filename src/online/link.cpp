// Linking the guest account with a mail identity: by a social sign-in (the
// provider's identity token as credential) or by the registration panel (a
// password the player chose). Only an authenticated reply changes anything:
// a refused or failed link, or a panel with a blank field, keeps the working
// session and says why, and the cover goes in every ending.
#include <exception>

#include "log/log.h"
#include "online/online_conn.h"
#include "platform/controls.h"
#include "platform/runtime.h"
#include "scene/ui/menu_manager.h"
#include "scene/ui/object_helpers.h"
#include "session/session_manager.h"

namespace mill {

namespace Sorvo = Quorlane::Sorvo;

namespace {

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string fieldText(const Ref<SceneObject>& field) {
    const SceneObject* object = field.get();
    const TextField* control = object ? object->get<TextField>() : nullptr;
    return control ? control->text() : std::string();
}

// The message on the information panel, above the sign-in panels.
void tell(const std::string& message) {
    if (MenuManager* m = MenuManager::menumanager.get()) {
        if (SceneObject* panel = m->InfoPanel.get()) panel->moveToFront();
        show(m->InfoPanel, true);
        setText(m->InfoMsg, message);
    }
}

void hideCover() {
    if (MenuManager* m = MenuManager::menumanager.get()) show(m->BG, false);
}

// A link that did not happen: the message, the panel's fields back for another try, the cover gone.
void refused(const std::string& message, bool fromPanel) {
    tell(message);
    if (MenuManager* m = MenuManager::menumanager.get(); m && fromPanel) show(m->MailPanel, true);
    hideCover();
}

}  // namespace

void OnlineConn::LinkWithMailID(const std::string& UserName, const std::string& EmailAdd,
                                const std::string& IdentityToken) {
    startRoutine(LinkAccount(UserName, EmailAdd, IdentityToken, false));
}

void OnlineConn::OnLinkButtonClick() {
    MenuManager* m = MenuManager::menumanager.get();
    if (!m) return;
    const std::string mail = fieldText(m->MailID), password = fieldText(m->Password), name = fieldText(m->UserName);
    if (blank(mail)) return tell("Please enter your mail address.");
    if (blank(password)) return tell("Please choose a password.");
    if (blank(name)) return tell("Please enter your name.");
    startRoutine(LinkAccount(name, mail, password, true));
}

Routine OnlineConn::LinkAccount(std::string name, std::string mail, std::string credential, bool fromPanel) {
    log::hideSecret(credential);
    SessionManager* session = SessionManager::manager.get();
    if (blank(mail) || blank(name) || blank(credential)) {
        log::error("OnlineConn: a link needs a name, a mail address and a credential; nothing is linked");
        hideCover();
        co_return;
    }
    if (linking_) {
        log::error("OnlineConn: a link is running; this one is dropped");
        co_return;  // the running link lifts the cover
    }
    if (!session || !session->sorvoClient || !session->session || !session->session->isAuthenticated()) {
        log::error("OnlineConn: not signed in; nothing is linked");
        refused("Please sign in online before linking your account.", fromPanel);
        co_return;
    }
    if (MenuManager* m = MenuManager::menumanager.get()) show(m->MailPanel, false);
    log::info("OnlineConn: linking the account of " + name);
    linking_ = true;
    std::shared_ptr<Sorvo::ISession> linked;
    try {
        auto request = session->sorvoClient->lInkWithMailID(
            mail, credential, session->session->AuthToken().value_or(""), name, true, std::nullopt);
        linked = co_await request;
    } catch (const std::exception& e) {
        linking_ = false;
        log::error(std::string("OnlineConn: the link failed: ") + e.what());
        refused("Your account could not be linked. Please try again.", fromPanel);
        co_return;
    }
    linking_ = false;
    session = SessionManager::manager.get();
    if (!session) co_return;
    if (!linked || !linked->isAuthenticated() || !linked->UserId()) {
        const std::string reason = linked ? linked->ServerMessage() : std::string("no reply");
        log::error("OnlineConn: the server refused the link: " + reason + "; the session is kept");
        refused("Your account could not be linked: " + reason, fromPanel);
    } else {
        OnLinked(*session, std::move(linked), mail, fromPanel);
    }
    hideCover();
}

void OnlineConn::OnLinked(SessionManager& session, std::shared_ptr<Sorvo::ISession> linked, const std::string& mail,
                          bool fromPanel) {
    const bool sameAccount = linked->UserId() == session.session->UserId();
    const std::string name = linked->Username().value_or("");
    log::info(name);
    MenuManager* m = MenuManager::menumanager.get();
    if (m) {
        show(m->LoginPanel, false);
        show(m->RegistrationPanel, false);
        show(m->LinkButton, false);
    }
    if (!sameAccount) {
        // The identity's account from an earlier device: its own coins and counts come with a fresh login.
        log::info("OnlineConn: the identity belongs to an earlier account; signing in to it");
        secrets_.set("AuthToken", linked->AuthToken().value_or(""));
        session.CheckConnection(true);
        return;
    }
    session.session = std::move(linked);
    session.SelfPlayerID = session.session->UserId().value_or("");
    wallet_.GetAcountLinkBonus(std::to_string(Wallet::kLinkBonus.amount));
    if (m) {
        setText(m->UserNameText, name);
        setText(m->PlayerNameInfoUI, name);
    }
    session.PlayerName = name;
    settings_.setString("UserName", name);
    if (fromPanel) tell("You Have Successfully Link Your Acount With " + mail + "  ....!!!");
}

}  // namespace mill
