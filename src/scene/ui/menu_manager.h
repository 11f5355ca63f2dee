// The registry of the menu scene's interface elements, read and filled by the
// menu, online, login and social parts of the game; and the help button.
#pragma once

#include "platform/object.h"

namespace mill {

class MenuManager : public Behaviour {
public:
    // The live instance of the menu scene (none once that scene is unloaded).
    static Ref<MenuManager> menumanager;

    // Covers and sign-in.
    Ref<SceneObject> BG, RegistrationPanel, MailPanel, MailID, Password, UserName, LinkButton, LoginPanel;
    // Names, toggles and avatars of the online and private match screens and of the versus card.
    Ref<SceneObject> OnlineSelfUserName, OnlineRemoteUserName, PrivateSelfUserName, PrivateRemoteUserName;
    Ref<SceneObject> SelfUserName, RemoteUserName;
    Ref<SceneObject> VsPanel, PrivateVsPanel;
    Ref<SceneObject> OnlineSelfAvatrToggle, OnlineRemoteAvatrToggle, PrivateSelfAvatrToggle, PrivateRemoteAvatrToggle;
    Ref<SceneObject> SelfToggle, RemoteToggle;
    Ref<SceneObject> OnlineSelfAvatr, OnlineRemoteAvatr, PrivateSelfAvatr, PrivateRemoteAvatr;
    Ref<SceneObject> SelfAvatar, RemoteAvatar;
    // Coins and the match offer.
    Ref<SceneObject> Coins, EntryAmount, WinAmount, PlayButton, IncreaseBidValue;
    // Shown in the Play button's place while a public search is out.
    Ref<SceneObject> SearchingText;
    // Private matches.
    Ref<SceneObject> CreateMatch, JoinMatch, EnterMatchID, MatchCode, WorngMatchCode;
    // Messages.
    Ref<SceneObject> InfoMsg, UserNameText, InfoPanel, ObjectToTween, OnlineCross, LoadingText;
    // The player information panel.
    Ref<SceneObject> PlayerNameInfoUI, PlayerCoinsInfoUI, TotalMatchUI, PlayerWinMatches, PlayerLooseMatches;
    // The player's rating: on the player card and on the vs-world panel (hidden until it is known).
    Ref<SceneObject> Rating, OnlineSelfRating;
    // The sharing script of the menu.
    Ref<Behaviour> ShareScrpRef;

    void awake() override;

    // Opens the tutorial.
    void OnClikcHelpButton();
    // The link offer of the player card: the choice of a sign-in.
    void OnClickLinkOffer();
};

}  // namespace mill
