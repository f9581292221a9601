// The fixed catalogue of quality criteria that every written set is held
// against. Format criteria are measured by the page; the AI kinds are judged by
// a second AI (see secondChecks.ts).
import type { SetSection } from "../model/set";

export type CriterionKind = "measure" | "judge" | "solve" | "blind" | "tier";

export interface Criterion {
  id: string;
  /** Korean name shown to the learner. */
  name: string;
  sections: SetSection[];
  kind: CriterionKind;
  /** Korean statement of the rule. */
  target: string;
  /** Reference-document tags, carried into reports unchanged. */
  sources: string[];
}

/** Criterion kinds judged by the second AI. */
export const aiCriterionKinds: readonly CriterionKind[] = ["judge", "solve", "blind", "tier"];

/** Written into every verification report. */
export const criteriaVersion = 2;

export const criteriaCatalog: readonly Criterion[] = [
  {
    id: "R0",
    name: "Reading 모듈 구성",
    sections: ["reading"],
    kind: "measure",
    target: "1단계: 단어 완성 1·일상 2(2+3문항)·학술 1, 하위: 단어 완성 1·일상 2, 상위: 단어 완성 1·학술 1. 경로마다 채점 문항 35개",
    sources: ["S3"],
  },
  {
    id: "R1",
    name: "단어 완성 문단 길이",
    sections: ["reading"],
    kind: "measure",
    target: "70–100단어, 4–7문장",
    sources: ["S4", "S5"],
  },
  {
    id: "R2",
    name: "단어 완성 삭제 규칙",
    sections: ["reading"],
    kind: "measure",
    target: "첫 문장은 그대로, 이후 한 단어 걸러 뒷부분을 지움(앞 ⌊n/2⌋글자만 남김), 빈칸 정확히 10개, 마지막 문장은 그대로",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "R3",
    name: "단어 완성 문단 내용",
    sections: ["reading"],
    kind: "measure",
    target: "첫 문장 뒤 고유명사 2개 이하, 숫자 없음, 대화·인용 없음",
    sources: ["S3"],
  },
  {
    id: "R4",
    name: "읽기 난이도 (Flesch-Kincaid)",
    sections: ["reading"],
    kind: "measure",
    target: "단어 완성 7.4–16, 일상 4–12, 학술 1단계 9–16·상위 10.5–20 (20단어 미만은 재지 않음)",
    sources: ["S2", "S4", "S5"],
  },
  {
    id: "R5",
    name: "일상 지문 길이와 문항 수",
    sections: ["reading"],
    kind: "measure",
    target: "2문항 지문: 1단계 40–90단어·하위 15–50단어, 3문항 지문: 90–150단어",
    sources: ["S3", "S2", "S4", "S5"],
  },
  {
    id: "R6",
    name: "학술 지문 형식",
    sections: ["reading"],
    kind: "measure",
    target: "170–230단어, 3문단, 제목, 5문항",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "R7",
    name: "학술 지문 문항 유형",
    sections: ["reading"],
    kind: "measure",
    target: "어휘 정확히 1, 사실 1 이상, 주제 또는 문단 관계 1 이상, 글쓴이의 의도 1 이상, EXCEPT·NOT 1개 이하",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "R8",
    name: "Reading 선택지 형식과 정답 위치",
    sections: ["reading"],
    kind: "measure",
    target: "4지 1정답, 정답이 길이로 드러나지 않음, 한 기호가 정답의 40% 이하",
    sources: ["S4", "S5"],
  },
  {
    id: "L0",
    name: "Listening 모듈 구성",
    sections: ["listening"],
    kind: "measure",
    target: "1단계: 응답 8·대화 2·공지 2·강의 1, 하위: 응답 7·대화 2·공지 2, 상위: 응답 3·대화 2·강의 2. 경로마다 채점 문항 35개",
    sources: ["S3"],
  },
  {
    id: "L1",
    name: "응답 고르기 발화",
    sections: ["listening"],
    kind: "measure",
    target: "한 문장 4–10단어(강세 음절 6개 이하를 단어 수로 잼), 선택지가 발화를 그대로 되풀이하지 않음",
    sources: ["S2"],
  },
  {
    id: "L2",
    name: "대화 형식",
    sections: ["listening"],
    kind: "measure",
    target: "화자 2명, 4–9턴, 50–100단어, 2문항",
    sources: ["S2", "S4", "S5"],
  },
  {
    id: "L3",
    name: "공지 형식",
    sections: ["listening"],
    kind: "measure",
    target: "화자 1명, 40–100단어, 2문항",
    sources: ["S2", "S3", "S4", "S5"],
  },
  {
    id: "L4",
    name: "강의 형식",
    sections: ["listening"],
    kind: "measure",
    target: "화자 1명, 175–250단어(160 이상 허용), 4문항, 1번은 주제 문항, '왜 언급했나' 1개 이상",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "L5",
    name: "화자 성별 배분",
    sections: ["listening"],
    kind: "measure",
    target: "세트 전체 화자 가운데 여성 30–70%, 대화는 여성 1·남성 1",
    sources: ["S2"],
  },
  {
    id: "L6",
    name: "Listening 선택지 형식과 정답 위치",
    sections: ["listening"],
    kind: "measure",
    target: "4지 1정답, 정답이 길이로 드러나지 않음, 한 기호가 정답의 40% 이하",
    sources: ["S4", "S5"],
  },
  {
    id: "W0",
    name: "Writing 구성",
    sections: ["writing"],
    kind: "measure",
    target: "문장 만들기 10, 이메일 1, 학술 토론 1",
    sources: ["S3"],
  },
  {
    id: "W1",
    name: "문장 만들기 형식",
    sections: ["writing"],
    kind: "measure",
    target: "응답 4–12단어, 빈칸 4–7개, 미리 채운 단어가 있는 문항 2–6개(약 40%), 방해 조각 2개 이하, 의문문 6개 이상",
    sources: ["S4", "S5"],
  },
  {
    id: "W2",
    name: "이메일 과제 형식",
    sections: ["writing"],
    kind: "measure",
    target: "상황 35–70단어, 받는 사람과 제목, 할 일 정확히 3개",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "W3",
    name: "학술 토론 과제 형식",
    sections: ["writing"],
    kind: "measure",
    target: "과목 이름, 교수 글 50–80단어(질문으로 끝남), 학생 글 2개 각 30–60단어",
    sources: ["S9", "S4", "S5"],
  },
  {
    id: "S0",
    name: "Speaking 구성",
    sections: ["speaking"],
    kind: "measure",
    target: "듣고 따라 말하기 7문장, 인터뷰 4문항",
    sources: ["S3"],
  },
  {
    id: "S1",
    name: "듣고 따라 말하기 문장",
    sections: ["speaking"],
    kind: "measure",
    target: "6–22음절, 짧은 문장(6–12) 2–3개·중간(13–17) 2–4개·긴 문장(18–22) 1–2개, 처음 두 문장이 끝 두 문장보다 짧음, 5음절 넘는 단어와 고유명사 없음",
    sources: ["S7", "S4", "S5"],
  },
  {
    id: "S3",
    name: "인터뷰 질문",
    sections: ["speaking"],
    kind: "measure",
    target: "질문 차례마다 30–60단어, 물음표 1–2개",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "J1",
    name: "배경지식 없이 풀림",
    sections: ["reading", "listening", "writing", "speaking"],
    kind: "judge",
    target: "필요한 정보가 모두 지문·음성·과제 안에 있다",
    sources: ["S3"],
  },
  {
    id: "J2",
    name: "학습자에게 맞는 언어",
    sections: ["reading", "listening", "writing", "speaking"],
    kind: "judge",
    target: "분명하고 일관되며 모듈 수준에 맞고 문화적으로 접근 가능하다",
    sources: ["S3"],
  },
  {
    id: "J3",
    name: "북미에 한정하지 않은 상황",
    sections: ["reading", "listening", "writing", "speaking"],
    kind: "judge",
    target: "모든 상황이 미국 대학 캠퍼스이지는 않다",
    sources: ["S3"],
  },
  {
    id: "J4",
    name: "선다형 문항의 질",
    sections: ["reading", "listening"],
    kind: "judge",
    target: "과제 사양에 맞고, 정답이 하나이며, 오답이 그럴듯하다",
    sources: ["S3"],
  },
  {
    id: "J5",
    name: "쓰기·말하기 과제의 공정성",
    sections: ["writing", "speaking"],
    kind: "judge",
    target: "공정하고 채점할 수 있는 답을 끌어내며 여러 수준의 응시자가 답할 수 있다",
    sources: ["S3"],
  },
  {
    id: "J6",
    name: "단어 완성 지문 선정",
    sections: ["reading"],
    kind: "judge",
    target: "자기 완결적이고 흔한 주제이며 전문어·고유명사가 많지 않고 대화체가 아니다",
    sources: ["S3"],
  },
  {
    id: "J7",
    name: "일상 지문의 실제성",
    sections: ["reading"],
    kind: "judge",
    target: "실제 장르(표지판·일정표·문자 등)이고 비선형 형식·축약된 말·흔한 관용 표현이 자연스럽다",
    sources: ["S3"],
  },
  {
    id: "J8",
    name: "듣기 대본의 자연스러움",
    sections: ["listening"],
    kind: "judge",
    target: "구어체이고, 강의는 구성(비교·대조·원인과 결과)이 드러나며, 공지는 학교 상황이다",
    sources: ["S2", "S3"],
  },
  {
    id: "J9",
    name: "듣고 따라 말하기 장면",
    sections: ["speaking"],
    kind: "judge",
    target: "따라 말할 이유가 있는 한 장면이고, 문장이 길이와 구조 모두 커진다",
    sources: ["S3", "S7"],
  },
  {
    id: "J10",
    name: "인터뷰 구성",
    sections: ["speaking"],
    kind: "judge",
    target: "그럴듯한 틀(연구·장학 면접)에서 개인 사실 → 선호 → 의견 → 넓은 사회적·가정적 질문으로 간다",
    sources: ["S2", "S3"],
  },
  {
    id: "J11",
    name: "이메일 상대와 목적",
    sections: ["writing"],
    kind: "judge",
    target: "받는 사람과 목적이 분명해 말투와 사회적 관례를 판단할 수 있다(학업 또는 사회적 상황)",
    sources: ["S3", "S2"],
  },
  {
    id: "J12",
    name: "학술 토론의 두 입장",
    sections: ["writing"],
    kind: "judge",
    target: "교수가 의견을 묻고 두 학생이 서로 다른 입장을 낸다",
    sources: ["S3", "S9"],
  },
  {
    id: "J13",
    name: "사실 정확성과 편집 일관성",
    sections: ["reading", "listening", "writing", "speaking"],
    kind: "judge",
    target: "과학·역사 내용이 정확하고 표기·사실이 서로 어긋나지 않는다",
    sources: ["S3"],
  },
  {
    id: "J14",
    name: "공정성 검토",
    sections: ["reading", "listening", "writing", "speaking"],
    kind: "judge",
    target: "ETS 공정성 지침에 어긋나는 소재·고정관념·특정 생활양식 전제가 없다",
    sources: ["FAIR", "S3"],
  },
  {
    id: "K1",
    name: "정답이 하나",
    sections: ["reading", "listening", "writing"],
    kind: "solve",
    target: "정답을 모르는 두 번째 AI가 풀어 출제 정답과 같고, 애매하다고 하지 않는다",
    sources: ["S3"],
  },
  {
    id: "K2",
    name: "음성 없이 풀리지 않음",
    sections: ["listening"],
    kind: "blind",
    target: "강의 밖 문항에서 선택지만 보고 확신하며 맞힌 문항이 모듈에 1개 이하이고, 선택지만으로 맞힌 비율이 40% 이하다. 강의 문항은 세지 않는다(ETS 공식 연습 시험 실측: 강의는 16문항 중 11문항이 선택지만으로 풀림)",
    sources: ["S3"],
  },
  {
    id: "K3",
    name: "문항 유형 분포",
    sections: ["reading", "listening"],
    kind: "tier",
    target: "두 번째 AI가 판정한 유형이 모듈 설계(R7, L4)와 맞는다",
    sources: ["S3", "S4", "S5"],
  },
  {
    id: "K4",
    name: "난이도 단계 비율",
    sections: ["reading", "listening"],
    kind: "tier",
    target: "두 번째 AI가 판정한 쉬움·보통·어려움 비율이 모듈 수준(하위 쉬움, 1단계 보통, 상위 어려움)과 맞는다",
    sources: ["S3"],
  },
];

/** The catalogue rows whose sections include the section, in catalogue order. */
export function criteriaForSection(section: string): Criterion[] {
  return criteriaCatalog.filter((c) => (c.sections as string[]).includes(section));
}
