<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko">
<context>
    <name>AppStrings</name>
    <message>
        <source>common.cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>common.defaultStr</source>
        <translation>기본값</translation>
    </message>
    <message>
        <source>common.details</source>
        <translation>세부 정보</translation>
    </message>
    <message>
        <source>common.error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>common.information</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>common.no</source>
        <translation>아니요</translation>
    </message>
    <message>
        <source>common.ok</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>common.save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>common.settings</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>common.warning</source>
        <translation>경고</translation>
    </message>
    <message>
        <source>common.yes</source>
        <translation>예</translation>
    </message>
    <message>
        <source>dialog.about.title</source>
        <translation>Vistrel Duru 정보</translation>
    </message>
    <message>
        <source>dialog.colorPicker.title</source>
        <translation>색상 선택</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.body</source>
        <translation>현재 불러온 모든 썸네일 이미지를 지웁니다. 컴퓨터에 있는 원본 이미지 파일에는 영향을 주지 않습니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>dialog.confirmation.clearAll.title</source>
        <translation>모든 이미지를 지우시겠습니까?</translation>
    </message>
    <message>
        <source>dialog.confirmation.title</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.body</source>
        <translation>이 정보는 내보낸 이미지에 영구적으로 포함됩니다. 정보의 정확성에 대한 책임은 사용자에게 있습니다.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart1</source>
        <translation>월 1,000회의 콘텐츠 자격 증명 서명 한도를 초과했습니다.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart2</source>
        <translation>더 많은 서명이 필요하면 다음으로 문의하세요: </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitBodyPart3</source>
        <translation></translation>
    </message>
    <message>
        <source>dialog.contentCredentials.errors.rateLimitLink</source>
        <translation>Korvix 지원팀</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.body</source>
        <translation>이름과 웹사이트가 없으면 콘텐츠 자격 증명을 사용할 수 없습니다. 이 기능이 비활성화되었습니다.</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.cantEnableWithoutData.title</source>
        <translation>자격 증명이 불완전함</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.body</source>
        <translation>콘텐츠 자격 증명이 불완전합니다. 지금 설정하시겠습니까?</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.incompleteCredentials.pleaseSetUp.title</source>
        <translation>자격 증명이 불완전함</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart1</source>
        <translation>아래를 클릭하여 자세히 알아보세요: </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.bodyPart2</source>
        <translation> 및 </translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link1Text</source>
        <translation>콘텐츠 자격 증명</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.info.link2Text</source>
        <translation>Content Authenticity Initiative</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.lockInfo</source>
        <translation>정보 잠금</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.nameLabel</source>
        <translation>이름 / 회사명</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.namePlaceholder</source>
        <translation>여기에 이름 입력</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.title</source>
        <translation>콘텐츠 자격 증명</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websiteLabel</source>
        <translation>웹사이트 / 프로필 페이지</translation>
    </message>
    <message>
        <source>dialog.contentCredentials.websitePlaceholder</source>
        <translation>여기에 웹사이트 입력</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceLabel</source>
        <translation>내보내기 색 공간</translation>
    </message>
    <message>
        <source>dialog.exportSettings.colorSpaceTooltip</source>
        <translation>이미지 처리 및 내보내기에 사용할 색 공간을 선택하세요. 이미지는 원래 색 공간에서 이 색 공간으로 변환됩니다.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentLabel</source>
        <translation>내보내기 렌더링 의도</translation>
    </message>
    <message>
        <source>dialog.exportSettings.renderingIntentTooltip</source>
        <translation>색 공간이 바뀌는 경우 처리 및 내보내기에 사용할 렌더링 의도를 선택하세요.</translation>
    </message>
    <message>
        <source>dialog.exportSettings.title</source>
        <translation>내보내기 설정</translation>
    </message>
    <message>
        <source>dialog.imagesMissing.imagesCantBeFound</source>
        <translation>하나 이상의 이미지를 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.body</source>
        <translation>캐시된 데이터가 모두 삭제되었습니다.</translation>
    </message>
    <message>
        <source>dialog.info.cacheCleared.title</source>
        <translation>캐시 지워짐</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundLabel</source>
        <translation>배경</translation>
    </message>
    <message>
        <source>dialog.settings.backgroundTooltip</source>
        <translation>보기 창의 배경색을 선택하세요.</translation>
    </message>
    <message>
        <source>dialog.settings.cleanUpButton</source>
        <translation>정리</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionLabel</source>
        <translation>미리 보기 이미지 해상도</translation>
    </message>
    <message>
        <source>dialog.settings.previewImageResolutionTooltip</source>
        <translation>느린 시스템에서도 처리하기 쉽도록 미리 보기 창의 이미지 해상도를 낮춥니다. 내보내기 중 처리되는 이미지의 해상도는 변경되지 않습니다.</translation>
    </message>
    <message>
        <source>dialog.settings.rawDefaultWorkingSpaceLabel</source>
        <translation>카메라 RAW 기본 작업 공간</translation>
    </message>
    <message>
        <source>dialog.settings.title</source>
        <translation>설정</translation>
    </message>
    <message>
        <source>exportProcess.applyingColor</source>
        <translation>색상 변환 적용 중...</translation>
    </message>
    <message>
        <source>exportProcess.cancelled</source>
        <translation>내보내기 취소됨</translation>
    </message>
    <message>
        <source>exportProcess.cancelling</source>
        <translation>취소 중...</translation>
    </message>
    <message>
        <source>exportProcess.colorTransformFailed</source>
        <translation>색상 변환에 실패했습니다.</translation>
    </message>
    <message>
        <source>exportProcess.complete</source>
        <translation>내보내기 완료</translation>
    </message>
    <message>
        <source>exportProcess.couldNotLoad</source>
        <translation>이미지 데이터를 불러올 수 없습니다.</translation>
    </message>
    <message>
        <source>exportProcess.embedding</source>
        <translation>자격 증명 포함 중...</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.many</source>
        <translation>파일 %1개:</translation>
    </message>
    <message>
        <source>exportProcess.failedFiles.one</source>
        <translation>파일:</translation>
    </message>
    <message>
        <source>exportProcess.failedToSave</source>
        <translation>이미지 파일을 저장하지 못했습니다.</translation>
    </message>
    <message>
        <source>exportProcess.preparing</source>
        <translation>이미지 준비 중...</translation>
    </message>
    <message>
        <source>exportProcess.saving</source>
        <translation>이미지 저장 중...</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.badAddress</source>
        <translation>콘텐츠 자격 증명에 서명할 수 없습니다. 이 설치에서 서명용으로 설정된 주소를 사용할 수 없습니다. 자격 증명 없이 내보내려면 '콘텐츠 자격 증명 포함'을 끄세요.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.certificateNotValid</source>
        <translation>콘텐츠 자격 증명에 서명할 수 없습니다. 서명 서비스의 인증서가 현재 유효하지 않습니다. 서비스가 인증서를 갱신한 후 다시 시도하거나, 자격 증명 없이 내보내려면 '콘텐츠 자격 증명 포함'을 끄세요.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.exposedConfiguration</source>
        <translation>콘텐츠 자격 증명에 서명할 수 없습니다. 이 설치의 구성에는 서명 서비스의 비밀 정보가 들어 있으며 이 컴퓨터의 다른 사용자가 읽을 수 있습니다. 본인만 읽을 수 있도록 하거나(chmod 600), 자격 증명 없이 내보내려면 '콘텐츠 자격 증명 포함'을 끄세요.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.noService</source>
        <translation>콘텐츠 자격 증명에 서명할 수 없습니다. 이 설치에 서명 서비스가 설정되어 있지 않습니다. 자격 증명 없이 내보내려면 '콘텐츠 자격 증명 포함'을 끄세요.</translation>
    </message>
    <message>
        <source>exportProcess.signingUnavailable.unreachable</source>
        <translation>콘텐츠 자격 증명에 서명할 수 없습니다. 서명 서비스의 인증서를 가져오지 못했습니다. 연결을 확인한 후 다시 시도하거나, 자격 증명 없이 내보내려면 '콘텐츠 자격 증명 포함'을 끄세요.</translation>
    </message>
    <message>
        <source>exportProcess.title</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>formats.aboutVersion</source>
        <translation>버전 %1</translation>
    </message>
    <message>
        <source>formats.progressOfTotal</source>
        <translation>%1 / %2 | 전체 진행률: %p%</translation>
    </message>
    <message>
        <source>formats.summaryFailed</source>
        <translation>%1개 성공, %2개 실패</translation>
    </message>
    <message>
        <source>formats.summarySucceeded</source>
        <translation>%1개 파일 성공</translation>
    </message>
    <message>
        <source>formats.totalProgress</source>
        <translation>전체 진행률: %p%</translation>
    </message>
    <message>
        <source>mainWindow.menu.about</source>
        <translation>Vistrel Duru 정보</translation>
    </message>
    <message>
        <source>mainWindow.menu.contactSupport</source>
        <translation>지원팀에 문의</translation>
    </message>
    <message>
        <source>mainWindow.menu.exit</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>mainWindow.menu.file</source>
        <translation>파일</translation>
    </message>
    <message>
        <source>mainWindow.menu.help</source>
        <translation>도움말</translation>
    </message>
    <message>
        <source>mainWindow.menu.howItWorks</source>
        <translation>작동 방식</translation>
    </message>
    <message>
        <source>mainWindow.menu.open</source>
        <translation>열기...</translation>
    </message>
    <message>
        <source>mainWindow.title</source>
        <translation>Vistrel Duru</translation>
    </message>
    <message>
        <source>misc.catalogueFull</source>
        <translation>이미지 목록이 가득 찼습니다. 최대 %1개의 이미지를 담을 수 있으며, 파일 경로가 길면 더 적어집니다.</translation>
    </message>
    <message>
        <source>misc.catalogueKeptAside</source>
        <translation>이미지 목록을 읽을 수 없어 빈 목록으로 시작합니다. 원래 파일은 다음 이름으로 보관되었습니다:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueRepaired</source>
        <translation>이미지 목록의 일부 항목이 손상되었습니다. 가능한 범위에서 복구했으며, 원래 파일은 다음 이름으로 보관되었습니다:
%1</translation>
    </message>
    <message>
        <source>misc.catalogueSaveFailed</source>
        <translation>이미지 목록을 저장할 수 없습니다(디스크가 가득 찼거나 쓰기 금지되어 있을 수 있습니다). 다음에 변경할 때 다시 저장을 시도합니다.</translation>
    </message>
    <message>
        <source>misc.enterTextHere</source>
        <translation>여기에 텍스트 입력...</translation>
    </message>
    <message>
        <source>misc.fileNoLongerThere</source>
        <translation>파일이 추가할 때 있던 위치에 더 이상 없습니다.</translation>
    </message>
    <message>
        <source>misc.fileOpenError</source>
        <translation>하나 이상의 파일을 열 수 없습니다</translation>
    </message>
    <message>
        <source>misc.imagesNotSupportedError</source>
        <translation>하나 이상의 이미지를 열 수 없습니다</translation>
    </message>
    <message>
        <source>misc.instanceLockUnusable</source>
        <translation>Vistrel Duru가 데이터 폴더를 열 수 없습니다. 폴더 안의 잠금 파일을 사용할 수 없습니다(폴더, 링크, 특수 파일 또는 읽거나 변경할 수 없는 파일). 이 파일을 제거한 다음 Vistrel Duru를 다시 여세요:
%1</translation>
    </message>
    <message>
        <source>misc.instanceNotResponding</source>
        <translation>Vistrel Duru가 이미 실행 중이지만 응답하지 않습니다. 응답할 때까지 기다리거나 종료한 다음 Vistrel Duru를 다시 여세요.</translation>
    </message>
    <message>
        <source>misc.keptFileLeftInPlace</source>
        <translation>이 파일은 읽을 수도, 옮길 수도 없었습니다. 그대로 두며, 다음에 시작할 때까지 변경 내용이 저장되지 않습니다:
%1</translation>
    </message>
    <message>
        <source>misc.noProfile</source>
        <translation>프로파일 없음</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.body</source>
        <translation>프로파일 캐시에 쓸 수 없습니다: %1 이미지는 계속 자체 프로파일로 표시되고 내보내지며, 프로파일은 대신 메모리에 보관됩니다.</translation>
    </message>
    <message>
        <source>misc.profileCacheUnwritable.defaultReason</source>
        <translation>디스크가 파일을 거부했습니다.</translation>
    </message>
    <message>
        <source>misc.settingsKeptAside</source>
        <translation>설정을 읽을 수 없어 기본값으로 되돌렸습니다. 원래 파일은 다음 이름으로 보관되었습니다:
%1</translation>
    </message>
    <message>
        <source>misc.settingsSaveFailed</source>
        <translation>설정을 저장할 수 없습니다(디스크가 가득 찼거나 쓰기 금지되어 있을 수 있습니다). 다음에 변경할 때 다시 저장을 시도합니다.</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.name</source>
        <translation>(놓은 항목)</translation>
    </message>
    <message>
        <source>misc.unreadableDrop.reason</source>
        <translation>놓은 항목이 파일 이름으로 읽을 수 없는 형식으로 파일을 가리켰습니다.</translation>
    </message>
    <message>
        <source>misc.zoomSliderLabel</source>
        <translation>확대/축소</translation>
    </message>
    <message>
        <source>options.profileGroups.display</source>
        <translation>디스플레이</translation>
    </message>
    <message>
        <source>options.profileGroups.mobile</source>
        <translation>모바일</translation>
    </message>
    <message>
        <source>options.profileGroups.other</source>
        <translation>기타 프로파일</translation>
    </message>
    <message>
        <source>options.profileGroups.printer</source>
        <translation>프린터 프로파일</translation>
    </message>
    <message>
        <source>options.renderingIntents.absolute</source>
        <translation>절대 색도계</translation>
    </message>
    <message>
        <source>options.renderingIntents.perceptual</source>
        <translation>지각적</translation>
    </message>
    <message>
        <source>options.renderingIntents.relative</source>
        <translation>상대 색도계</translation>
    </message>
    <message>
        <source>options.renderingIntents.saturation</source>
        <translation>채도</translation>
    </message>
    <message>
        <source>options.sameAsPreview</source>
        <translation>미리 보기와 동일</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCLabel</source>
        <translation>콘텐츠 자격 증명 포함</translation>
    </message>
    <message>
        <source>panels.exportSettings.embedCCTooltip</source>
        <translation>이 기능은 C2PA 표준을 사용하여 이미지의 출처와 편집 기록에 대한 안전하고 변조를 감지할 수 있는 기록을 파일에 직접 포함합니다.</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportAllButton</source>
        <translation>모두 내보내기</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportButton</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>panels.exportSettings.exportSettingsButton</source>
        <translation>내보내기 설정</translation>
    </message>
    <message>
        <source>panels.exportSettings.selectExportFolder</source>
        <translation>내보내기 폴더 선택</translation>
    </message>
    <message>
        <source>panels.exportSettings.setFolderButton</source>
        <translation>폴더 설정</translation>
    </message>
    <message>
        <source>panels.previewSettings.gamutWarningLabel</source>
        <translation>색역 경고</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentLabel</source>
        <translation>미리 보기 렌더링 의도</translation>
    </message>
    <message>
        <source>panels.previewSettings.renderingIntentTooltip</source>
        <translation>원본 이미지의 색 공간에서 미리 보기 색 공간으로 색상을 변환하는 방식을 결정합니다. '지각적'은 색상 간의 시각적 관계를 유지하므로 사진에 가장 적합합니다. '상대 색도계'는 색역 안의 색상을 그대로 재현하므로 정확성이 중요할 때 가장 적합합니다.</translation>
    </message>
    <message>
        <source>panels.splitView.fitToWindowButton</source>
        <translation>창에 맞추기</translation>
    </message>
    <message>
        <source>panels.splitView.originalImageLabel</source>
        <translation>원본 이미지</translation>
    </message>
    <message>
        <source>panels.splitView.previewImageLabel</source>
        <translation>미리 보기 이미지</translation>
    </message>
    <message>
        <source>panels.thumbnails.addButton</source>
        <translation>추가</translation>
    </message>
    <message>
        <source>panels.thumbnails.clearAllButton</source>
        <translation>모두 지우기</translation>
    </message>
    <message>
        <source>panels.thumbnails.imagesLabel</source>
        <translation>이미지</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.browseButton</source>
        <translation>찾아보기</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.dropLabel</source>
        <translation>여기에 파일 놓기</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.imagesLabel</source>
        <translation>이미지</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.infoLabel</source>
        <translation>아래 상자로 파일을 끌어 오거나 클릭하여 찾아보세요.</translation>
    </message>
    <message>
        <source>panels.thumbnailsEmpty.selectImages</source>
        <translation>이미지 선택</translation>
    </message>
</context>
</TS>
