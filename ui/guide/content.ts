// The guide's constant text: tabs, sections, exam tables.
import { dataFolderPhrase } from "../common/dataFolder";

export type GuideTabId = "overview" | "bands" | "skills" | "testday" | "exam" | "resources" | "app";
export type SkillTabId = "listening" | "reading" | "writing" | "speaking";
export type SectionId = "app" | "overview" | "bands" | SkillTabId | "testday";

export const guideTabs: readonly { id: GuideTabId; label: string }[] = [
  { id: "overview", label: "소개" },
  { id: "bands", label: "점수 해석" },
  { id: "skills", label: "영역별 대비" },
  { id: "testday", label: "시험 당일" },
  { id: "exam", label: "접수·비용" },
  { id: "resources", label: "추천 자료" },
  { id: "app", label: "앱 사용법" },
];

export const skillTabs: readonly SkillTabId[] = ["listening", "reading", "writing", "speaking"];

export interface GuideBlock {
  title: string;
  items: readonly string[];
}

export interface GuideSectionData {
  id: SectionId;
  label: string;
  lead: string;
  facts?: readonly (readonly [label: string, text: string])[];
  blocks: readonly GuideBlock[];
}

export const guideSections: readonly GuideSectionData[] = [
  {
    id: "app",
    label: "앱 사용법",
    lead:
      "이 앱은 연습 세트를 중심으로 돌아갑니다. 기본 샘플 세트가 처음부터 들어 있고, 세트 파일을 열거나 AI로 새 세트를 만들어 라이브러리에 모은 뒤, 실전처럼 시간을 재며 풀고 기록을 남깁니다.",
    blocks: [
      {
        title: "세트 파일 열기",
        items: [
          "확장자가 .vrno 또는 .dedudozi인 세트 파일을 파일 관리자에서 두 번 누르거나, 사이드바의 \"세트 파일 열기\"에서 고르면 라이브러리에 들어옵니다. 이미 있는 세트는 다시 넣지 않습니다.",
          "앱이 켜져 있을 때 다른 세트 파일을 열면 새 창 없이 지금 창의 가져오기 화면으로 넘어갑니다. 라이브러리의 출처 표시로 샘플, 파일, AI 작성 세트를 구분할 수 있습니다.",
        ],
      },
      {
        title: "2단계 적응형 풀이",
        items: [
          "Reading과 Listening의 적응형 세트는 첫 모듈에서 60% 이상 맞히면 어려운 쪽, 그보다 낮으면 쉬운 쪽 두 번째 모듈로 이어집니다.",
          "밴드는 경로마다 다른 환산표로 추정합니다. 점수 해석 탭에서 세 표를 모두 볼 수 있습니다.",
        ],
      },
      {
        title: "풀이와 복습",
        items: [
          "Complete the Words는 빈칸에 글자를 바로 입력하고, Build a Sentence는 낱말 조각을 눌러 문장을 만듭니다. Listen and Repeat는 문장을 숨긴 채 듣고 따라 말하며, Take an Interview는 답마다 45초 제한이 있습니다.",
          "틀린 문제는 오답 노트에 모이고 복습 일정에 따라 다시 나옵니다. 이상한 문제는 신고해 두면 기록에 남습니다.",
          "문제지와 정답지는 인쇄 메뉴에서 범위와 구성을 골라 인쇄할 수 있습니다.",
        ],
      },
      {
        title: "AI 도움",
        items: [
          "오답 해설, 단어 풀이, Writing·Speaking 첨삭은 이 컴퓨터에 설치하고 로그인한 AI 명령줄 도구(Claude Code, Codex CLI, Antigravity CLI)로 합니다. 설정 › AI에서 도구와 모델을 고릅니다.",
          "음성 만들기와 Speaking 녹음 평가는 Gemini API 키가 필요합니다. 키는 시스템 키링(Secret Service)에만 저장됩니다.",
        ],
      },
      {
        title: "AI로 세트 만들기",
        items: [
          "세트 작성기는 시험 형식의 측정 기준에 맞춰 문항을 쓰고, 다른 회사의 두 번째 AI가 한 번 더 검증한 뒤 음성을 붙여 저장합니다.",
          "중간에 멈춘 생성은 이어서 하거나 버릴 수 있습니다.",
        ],
      },
      {
        title: "내 자료 가져오기와 편집",
        items: [
          "붙여 넣은 글이나 PDF에서 지문을 가져와 세트를 만들 수 있습니다.",
          "만든 세트는 고쳐 쓰고 세트 파일로 내보내 다른 컴퓨터에서 열 수 있습니다.",
        ],
      },
      {
        title: "백업",
        items: [
          dataFolderSentence(null),
          "앱을 켤 때마다 하루 한 번 자동 백업이 만들어지고 최근 7일치가 남습니다. 백업 폴더는 설정 › 데이터에서 고르며, 동기화되는 폴더나 USB를 고르면 컴퓨터가 바뀌어도 기록이 남습니다.",
        ],
      },
    ],
  },
  {
    id: "overview",
    label: "TOEFL 소개",
    lead:
      "2026년 1월 21일부터 TOEFL iBT는 새 형식으로 바뀌었습니다. 시험 시간은 약 90분으로 줄었고, 점수는 영역마다 1–6 밴드(0.5 단위)로 나옵니다.",
    facts: [
      ["Reading", "약 30분 · 약 50문항(채점 35문항) · Complete the Words, Read in Daily Life, Read an Academic Passage"],
      ["Listening", "약 29분 · 약 47문항(채점 35문항) · Choose a Response, Conversation, Announcement, Academic Talk"],
      ["Writing", "약 23분 · 12문항 · Build a Sentence 10, Write an Email 1, Academic Discussion 1"],
      ["Speaking", "약 8분 · 11문항 · Listen and Repeat 7, Take an Interview 4"],
    ],
    blocks: [
      {
        title: "새 형식의 특징",
        items: [
          "Reading과 Listening은 2단계 적응형입니다. 첫 모듈의 결과에 따라 두 번째 모듈의 난도가 정해집니다.",
          "과제가 짧아지고 종류가 늘었습니다. 긴 지문 하나보다 짧은 글과 대화를 여러 번 다룹니다.",
          "일상 생활 속 영어(공지, 이메일, 캠퍼스 대화)의 비중이 커졌습니다.",
          "Speaking에는 준비 시간이 없고, Writing에는 문장을 만드는 과제가 새로 들어왔습니다.",
        ],
      },
      {
        title: "알아 둘 점",
        items: [
          "채점에 들어가지 않는 문항이 섞여 있지만 어느 것인지 알 수 없으니 모든 문항을 똑같이 풉니다.",
          "한동안은 기존 0–120점 환산 점수도 함께 표시됩니다.",
          "형식과 정책은 바뀔 수 있으니 접수 전에 공식 사이트를 확인하십시오.",
        ],
      },
    ],
  },
  {
    id: "bands",
    label: "점수 해석",
    lead:
      "네 영역은 각각 1–6 밴드로, 0.5 단위로 보고됩니다. 종합 밴드는 네 영역의 평균이며, 밴드는 유럽 언어 기준(CEFR) 단계와 맞춰져 있습니다.",
    blocks: [
      {
        title: "종합 점수",
        items: [
          "종합 밴드는 네 영역 밴드의 평균을 0.5 단위로 반올림한 값입니다.",
          "밴드 4는 대략 CEFR B2, 밴드 5는 C1, 밴드 6은 C2에 해당합니다.",
          "대학과 기관은 종합 점수와 함께 영역별 최저 점수를 요구하기도 합니다.",
        ],
      },
      {
        title: "목표 점수를 정할 때",
        items: [
          "지원하려는 곳의 요구 점수를 먼저 확인하고, 영역별 최저 기준이 있는지 살펴보십시오.",
          "약한 영역 하나를 반 밴드 올리는 것이 강한 영역을 더 올리는 것보다 쉬운 경우가 많습니다.",
        ],
      },
    ],
  },
  {
    id: "listening",
    label: "Listening",
    lead: "모든 음성은 한 번만 들려줍니다. Choose a Response는 한 문장, 대화와 공지는 1분 안팎, 강의는 2–3분 정도입니다.",
    facts: [
      ["Choose a Response", "짧은 말을 듣고 가장 알맞은 응답을 고릅니다."],
      ["Conversation", "캠퍼스나 일상의 두 사람 대화를 듣고 문항에 답합니다."],
      ["Announcement", "안내 방송이나 공지를 듣고 핵심 정보를 묻는 문항에 답합니다."],
      ["Academic Talk", "짧은 강의를 듣고 요지와 세부를 묻는 문항에 답합니다."],
    ],
    blocks: [
      {
        title: "실전 전략",
        items: [
          "첫 문장에서 말하는 사람과 상황을 잡으면 뒤의 내용이 쉽게 들어옵니다.",
          "메모는 낱말 몇 개로 짧게, 흐름을 놓치지 않는 만큼만 합니다.",
          "말투와 억양이 답의 근거가 되는 문항이 있으니 어조에도 귀를 기울이십시오.",
          "놓친 문항에 매달리지 말고 다음 음성에 집중합니다.",
        ],
      },
      {
        title: "연습 방법",
        items: [
          "틀린 문항의 스크립트를 보며 다시 듣고, 들리지 않았던 부분을 표시합니다.",
          "강의는 들은 뒤 요지를 한 문장으로 말해 보는 연습이 도움이 됩니다.",
          "매일 조금씩 다양한 억양의 영어를 듣습니다.",
        ],
      },
    ],
  },
  {
    id: "reading",
    label: "Reading",
    lead: "약 30분 동안 약 50문항을 풀며, 그중 35문항이 채점됩니다. 짧은 과제가 많아 시간 배분이 중요합니다.",
    facts: [
      ["Complete the Words", "문단 속 낱말의 뒷부분을 채워 넣습니다."],
      ["Read in Daily Life", "공지, 이메일, 안내문 같은 짧은 글을 읽고 답합니다."],
      ["Read an Academic Passage", "학술 지문을 읽고 요지와 세부, 어휘를 묻는 문항에 답합니다."],
    ],
    blocks: [
      {
        title: "실전 전략",
        items: [
          "Complete the Words는 앞뒤 문맥과 문법(품사, 시제, 수)을 함께 봅니다.",
          "일상 글은 글의 목적과 요청 사항부터 찾습니다.",
          "학술 지문은 문단마다 첫 문장으로 흐름을 잡고 문항에서 가리키는 곳을 다시 읽습니다.",
          "한 문항에 오래 머물지 말고 표시해 두었다가 돌아옵니다.",
        ],
      },
      {
        title: "연습 방법",
        items: [
          "틀린 낱말과 처음 본 학술 어휘를 단어장에 모아 복습합니다.",
          "시간을 재고 풀어 한 세트에 걸리는 시간을 기록합니다.",
        ],
      },
    ],
  },
  {
    id: "writing",
    label: "Writing",
    lead: "문장을 정확하게 만드는 과제에서 짧은 글을 쓰는 과제까지 이어집니다.",
    facts: [
      ["Build a Sentence", "주어진 낱말 조각을 알맞은 순서로 놓아 문장을 완성합니다."],
      ["Write an Email", "상황에 맞는 이메일을 정해진 시간 안에 씁니다."],
      ["Academic Discussion", "수업 토론 게시판의 질문에 자기 의견을 씁니다."],
    ],
    blocks: [
      {
        title: "실전 전략",
        items: [
          "Build a Sentence는 동사와 주어를 먼저 찾고 나머지를 붙입니다.",
          "이메일은 요청된 내용을 빠짐없이, 받는 사람에 맞는 말투로 씁니다.",
          "토론 글은 자기 입장을 처음에 밝히고 이유와 예를 하나씩 듭니다.",
          "마지막 1–2분은 철자와 문법을 다시 보는 데 씁니다.",
        ],
      },
      {
        title: "연습 방법",
        items: [
          "쓴 글을 AI 첨삭으로 받아 보고 자주 틀리는 문법을 정리합니다.",
          "좋은 예시 답안을 소리 내어 읽고 표현을 따라 써 봅니다.",
          "시간을 재고 쓰는 연습으로 속도를 익힙니다.",
        ],
      },
    ],
  },
  {
    id: "speaking",
    label: "Speaking",
    lead: "준비 시간 없이 바로 말합니다. 듣고 따라 말하기와 짧은 인터뷰 답변으로 이루어집니다.",
    facts: [
      ["Listen and Repeat", "들은 문장을 그대로 따라 말합니다."],
      ["Take an Interview", "인터뷰 질문에 바로 답합니다."],
    ],
    blocks: [
      {
        title: "실전 전략",
        items: [
          "따라 말하기는 의미 단위로 끊어 기억하면 긴 문장도 놓치지 않습니다.",
          "인터뷰는 첫 문장에 답을 말하고 이유와 예로 이어 갑니다.",
          "멈춤이 길어지지 않도록 생각하는 동안에도 연결 표현을 씁니다.",
        ],
      },
      {
        title: "연습 방법",
        items: [
          "녹음한 답을 다시 들으며 발음과 멈춤을 점검합니다.",
          "자주 나오는 주제로 45초 답변을 여러 번 만들어 봅니다.",
          "AI 평가의 받아쓰기를 보고 알아듣기 어려운 낱말을 고칩니다.",
        ],
      },
    ],
  },
  {
    id: "testday",
    label: "시험 당일",
    lead: "시험장에서도, 집에서 보는 시험에서도 신분 확인을 거칩니다. 이름이 접수 정보와 똑같은 유효한 신분증을 준비하십시오.",
    blocks: [
      {
        title: "준비물과 환경",
        items: [
          "시험장에는 신분증과 접수 확인 정보를 챙기고 늦지 않게 도착합니다.",
          "집에서 보는 시험은 조용한 방, 허용된 컴퓨터와 카메라, 안정된 인터넷을 미리 점검합니다.",
        ],
      },
      {
        title: "실수를 줄이는 습관",
        items: [
          "화면의 남은 시간을 자주 확인합니다.",
          "헤드셋 음량과 마이크를 시작 전에 확인합니다.",
          "한 영역이 어렵게 느껴져도 다음 영역에 영향을 주지 않도록 마음을 다잡습니다.",
        ],
      },
    ],
  },
];

/** Where the learner's files are, naming the folder once the core has told it. */
export function dataFolderSentence(folder: string | null): string {
  return `학습 기록과 세트, 녹음은 이 컴퓨터의 ${dataFolderPhrase(folder)}에 있습니다.`;
}

/** A section of the guide; the app section names `dataFolder` when it is known. */
export function guideSection(id: SectionId, dataFolder: string | null = null): GuideSectionData {
  const section = guideSections.find((s) => s.id === id);
  if (!section) throw new Error(`no guide section ${id}`);
  if (id !== "app" || !dataFolder) return section;
  const unnamed = dataFolderSentence(null);
  const named = dataFolderSentence(dataFolder);
  const blocks = section.blocks.map((block) => ({ ...block, items: block.items.map((item) => (item === unnamed ? named : item)) }));
  return { ...section, blocks };
}

export interface FeeRow {
  name: string;
  krw: number;
}

export interface TestCenter {
  city: string;
  name: string;
  address?: string;
  org: string;
}

export const feeTable: readonly FeeRow[] = [];

export const feeNotes: readonly string[] = [
  "응시료는 나라마다 다르고 달러로 청구되며 수시로 바뀝니다. 접수 화면의 금액이 최종입니다.",
  "날짜 변경·취소 수수료와 환불 규정, 성적 추가 발송 비용도 공식 사이트에서 확인하십시오.",
  "시험장 시험과 집에서 보는 시험(Home Edition)은 일정과 조건이 다릅니다.",
];

export const testCenters: readonly TestCenter[] = [];

export const examNoticeDate = "2026-10-28";

/** An amount in won with Korean digit grouping. */
export function formatWon(amount: number): string {
  return `${amount.toLocaleString("ko-KR")}원`;
}
