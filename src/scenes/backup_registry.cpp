/*
 * Ties type names and handler names, as scene files spell them, to C++ classes and their member
 * functions. Each Register call returns an object that On calls chain from, so a handler belongs
 * to the type registered at the head of its chain. That is why one handler name, such as
 * onClickOk, can stand under several types without a clash. RegisterBehaviours in
 * game_registry.cpp calls this while it fills an App, before the scenes are added.
 */
#include "scenes/backup_registry.h"

#include "backup/backup_screens.h"
#include "backup/cloud_connector.h"
#include "engine/scene_loader.h"

namespace orb {

// The strings are lookup keys, so their case counts: ButtonBackup answers to "OnClick" but
// ButtonTransfer to "onClick". Renaming a method here leaves its string as it was, and the string
// is what a scene file holds.
void RegisterBackupBehaviours(engine::BehaviourRegistry& r) {
  r.Register<CloudConnector>("CloudConnector");
  r.Register<ButtonBackup>("ButtonBackup")
      .On("OnClick", &ButtonBackup::OnClick);
  r.Register<ButtonRestore>("ButtonRestore")
      .On("OnClick", &ButtonRestore::OnClick);
  r.Register<CanvasBackup>("CanvasBackup")
      .On("onClickOk", &CanvasBackup::onClickOk)
      .On("onClickCancel", &CanvasBackup::onClickCancel)
      .On("onClickCreateId", &CanvasBackup::onClickCreateId)
      .On("onClickResetPW", &CanvasBackup::onClickResetPW)
      .On("onClickDeleteAccount", &CanvasBackup::onClickDeleteAccount);
  // onClickReplace has Yes and No handlers of its own on this same type, while onClickKeepCloud
  // has none.
  r.Register<CanvasBackupConflict>("CanvasBackupConflict")
      .On("onClickKeepCloud", &CanvasBackupConflict::onClickKeepCloud)
      .On("onClickReplace", &CanvasBackupConflict::onClickReplace)
      .On("onClickReplaceYes", &CanvasBackupConflict::onClickReplaceYes)
      .On("onClickReplaceNo", &CanvasBackupConflict::onClickReplaceNo);
  r.Register<CanvasDeleteAccount>("CanvasDeleteAccount")
      .On("onClickOk", &CanvasDeleteAccount::onClickOk)
      .On("onClickCancel", &CanvasDeleteAccount::onClickCancel)
      .On("onClickYes", &CanvasDeleteAccount::onClickYes)
      .On("onClickNo", &CanvasDeleteAccount::onClickNo);
  r.Register<CanvasCreateId>("CanvasCreateId")
      .On("onClickOk", &CanvasCreateId::onClickOk)
      .On("onClickCancel", &CanvasCreateId::onClickCancel);
  r.Register<CanvasResetPW>("CanvasResetPW")
      .On("onClickReset", &CanvasResetPW::onClickReset)
      .On("onClickCancel", &CanvasResetPW::onClickCancel);
  r.Register<CanvasBackupConfirm>("CanvasBackupConfirm")
      .On("onClickYes", &CanvasBackupConfirm::onClickYes)
      .On("onClickNo", &CanvasBackupConfirm::onClickNo);
  r.Register<CanvasRestore>("CanvasRestore")
      .On("onClickOk", &CanvasRestore::onClickOk)
      .On("onClickCancel", &CanvasRestore::onClickCancel)
      .On("onClickOlder", &CanvasRestore::onClickOlder);
  r.Register<CanvasRestoreList>("CanvasRestoreList")
      .On("onClickClose", &CanvasRestoreList::onClickClose);
  r.Register<CloudBackupRow>("CloudBackupRow")
      .On("OnClick", &CloudBackupRow::OnClick);
  r.Register<CanvasRestoreConfirm>("CanvasRestoreConfirm")
      .On("onClickYes", &CanvasRestoreConfirm::onClickYes)
      .On("onClickNo", &CanvasRestoreConfirm::onClickNo);
  // Four handlers share this one type, so buttons with different handler names can all lead to the
  // same class.
  r.Register<ButtonTransfer>("ButtonTransfer")
      .On("onClick", &ButtonTransfer::onClick)
      .On("onWriteClick", &ButtonTransfer::onWriteClick)
      .On("onReadClick", &ButtonTransfer::onReadClick)
      .On("onConfirmClick", &ButtonTransfer::onConfirmClick);
}

}  // namespace orb
