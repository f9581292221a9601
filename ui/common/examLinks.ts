// The exam maker's pages and preparation links: the guide lists them and the set writer's trend watch reads them.
import { outsideAddresses as at, videoSearchUrl } from "./outsideLinks";

export interface GuideLink {
  title: string;
  url: string;
  desc: string;
}

/** The exam maker's TOEFL page, linked at the foot of every guide tab. */
export const officialExamPage = { url: at.examMakerSite, label: "ets.org/toefl" } as const;

export const officialLinks: readonly GuideLink[] = [
  { title: "TOEFL 공식 사이트 (ETS)", url: at.examMakerSite, desc: "시험 소개, 응시료, 접수와 성적 정책 원문" },
  { title: "TOEFL iBT 시험 구성", url: at.testContent, desc: "2026년 개편 형식의 영역별 과제와 시간" },
  { title: "TOEFL 계정·접수 (ETS)", url: at.examAccount, desc: "시험 날짜와 시험장 조회, 접수, 성적 확인" },
];

export const prepLinks: readonly GuideLink[] = [
  { title: "ETS — TOEFL iBT", url: at.examPreparation, desc: "공식 샘플 문제, 채점 기준, 준비 자료" },
  { title: "ETS — Reading 과제 소개", url: at.readingTasks, desc: "Complete the Words 등 새 Reading 과제 설명" },
  { title: "Academic Word List", url: at.academicWordList, desc: "대학 교재에 자주 나오는 학술 어휘 목록" },
];

export const videoLinks: readonly GuideLink[] = [
  { title: "TOEFL 공식 채널 (ETS)", url: videoSearchUrl("TOEFL TV official ETS"), desc: "ETS의 시험 소개와 준비 영상" },
  { title: "TOEFL 2026 new format", url: videoSearchUrl("TOEFL iBT 2026 new format"), desc: "개편 형식 과제별 풀이 영상" },
  { title: "Build a Sentence 연습", url: videoSearchUrl("TOEFL Build a Sentence practice"), desc: "새 Writing 과제 연습" },
  { title: "Listen and Repeat 연습", url: videoSearchUrl("TOEFL Listen and Repeat practice"), desc: "새 Speaking 과제 연습" },
];
