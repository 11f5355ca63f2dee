/*
 * Publishes the first live instance through a static reference and handles the help and link
 * buttons.
 */
#include "scene/ui/menu_manager.h"

#include "log/log.h"
#include "platform/runtime.h"
#include "scene/ui/object_helpers.h"

namespace mill {

Ref<MenuManager> MenuManager::menumanager;

void MenuManager::awake() {
    // A duplicate only logs and stays alive; the reference keeps the first instance.
    if (menumanager && menumanager.get() != this) {
        log::info("MenuManager Script Has another instance");
        return;
    }
    menumanager = this;
}

void MenuManager::OnClikcHelpButton() { runtime().loadScene("Tutorial"); }

void MenuManager::OnClickLinkOffer() { show(LoginPanel, true); }

}  // namespace mill
